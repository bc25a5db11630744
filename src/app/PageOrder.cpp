/*
 * Keeps a fixed table of focus orders and steps through it in either direction. OrderOf picks a
 * page's entry, and NextFocusable repeats NextInOrder on it until the caller's test accepts an
 * identifier.
 */
#include "PageOrder.h"

#include <algorithm>

#include "ResourceIds.h"

namespace app {

const PageOrder& OrderOf(int page) {
    static const PageOrder orders[] = {
        {PAGE_WELCOME, {IDC_AGREE, IDS_LICENCE_LINK, IDS_NEXT, IDS_WELCOME_CANCEL, IDS_MINIMISE, IDS_CLOSE}, IDS_NEXT},
        {PAGE_LICENCE, {IDC_LICENCE_TEXT, IDC_AGREE, IDS_ACCEPT, IDS_LICENCE_CANCEL, IDS_MINIMISE, IDS_CLOSE},
         IDS_ACCEPT},
        {PAGE_OPTIONS,
         {IDC_INSTALL_PATH, IDS_BROWSE, IDC_AUTO_START, IDS_INSTALL, IDS_OPTIONS_CANCEL, IDS_MINIMISE, IDS_CLOSE},
         IDS_INSTALL},
        {PAGE_PROGRESS, {IDS_PROGRESS_CANCEL, IDS_MINIMISE, IDS_CLOSE}, IDS_PROGRESS_CANCEL},
        {PAGE_FINISH, {IDC_RUN_NOW, IDS_FINISH, IDS_MINIMISE, IDS_CLOSE}, IDS_FINISH},
        // Leaving is the question's safe answer.
        // Its minimise and close do nothing: they are not in the way.
        {PAGE_CONFIRM, {IDS_CONFIRM_OK, IDS_CONFIRM_CANCEL}, IDS_CONFIRM_CANCEL},
    };
    // Static like the table, so the returned reference stays valid; its empty ids make both
    // stepping functions return 0.
    static const PageOrder none;
    for (const PageOrder& o : orders)
        if (o.page == page) return o;
    return none;
}

int NextInOrder(const PageOrder& order, int current, bool forward) {
    const auto& ids = order.ids;
    if (ids.empty()) return 0;
    const auto at = std::find(ids.begin(), ids.end(), current);
    if (at == ids.end()) return forward ? ids.front() : ids.back();
    const size_t i = static_cast<size_t>(at - ids.begin()), n = ids.size();
    // Going back adds n - 1 because an unsigned i - 1 would wrap at 0: with n = 3, index 0 leads
    // to 2.
    return ids[forward ? (i + 1) % n : (i + n - 1) % n];
}

int NextFocusable(const PageOrder& order, int current, bool forward, const std::function<bool(int)>& canFocus) {
    int id = current;
    // One full round at most, so it ends even when nothing can take the focus. The last try is
    // current itself if it is in the order, so a sole focusable control keeps the focus.
    for (size_t tries = 0; tries < order.ids.size(); ++tries) {
        id = NextInOrder(order, id, forward);
        if (canFocus(id)) return id;
    }
    return 0;
}

bool IsSkinButton(int id) {
    switch (id) {
    case IDC_LICENCE_TEXT:
    case IDC_INSTALL_PATH:
    case IDC_AGREE:
    case IDC_AUTO_START:
    case IDC_RUN_NOW:
        return false;
    // Any other nonzero identifier counts as a skin button, so a new real control needs a case
    // above.
    default:
        return id != 0;
    }
}

}  // namespace app
