// ReadPage and ReadControls: a page element becomes controls in the page
// object's lists. The element tree is read once into a PagePlan.
#include <tinyxml.h>

#include "Button.h"
#include "SystemButton.h"
#include "TextAndImage.h"
#include "ToolBar.h"
#include "mainWindow.h"
#include "Utf8Api.h"

namespace skin {

namespace {

// GBK, as every text the skin holds.
std::string ExecutableFolder() {
    // Keeps what stands before the last backslash, so the folder carries no trailing separator; a
    // path without a backslash gives an empty string.
    const std::string s = framework::GbkFromUtf8(framework::u8::ModuleFileName(SkinModule()));
    const auto slash = s.rfind('\\');
    return slash == std::string::npos ? std::string() : s.substr(0, slash);
}

}  // namespace

// The order matters: exeFolder_ is used for button icon paths and width_ for the title bar, so
// both are set before ReadControls builds anything.
void mainWindow::ReadPage(const TiXmlElement& page) {
    exeFolder_ = ExecutableFolder();
    const PagePlan plan = ReadPagePlan(page);
    x_ = plan.pos.first;
    y_ = plan.pos.second;
    width_ = layoutWidth_ = plan.size.first;
    height_ = layoutHeight_ = plan.size.second;
    style_ = plan.style;
    // Only the size is scaled, x_ and y_ go in as the layout gives them. SWP_NOZORDER makes the
    // null insert-after handle ignored.
    SetWindowPos(hwnd_, nullptr, x_, y_, scale_.Px(width_), scale_.Px(height_),
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    ReadControls(plan);
}

void mainWindow::ReadControls(const PagePlan& plan) {
    // Runs parallel to plan.elements, with null kept for an element that gave no control, so that
    // a parent index from the plan can be used here directly.
    std::vector<BaseControl*> created(plan.elements.size(), nullptr);
    for (size_t i = 0; i < plan.elements.size(); ++i) {
        const ElementPlan& e = plan.elements[i];
        // Parents come before children in the plan, so the slot is already filled. A child of an
        // element without a control gets a null parent, just like one directly under the page.
        BaseControl* parent = e.parent >= 0 ? created[static_cast<size_t>(e.parent)] : nullptr;
        BaseControl* control = CreateControl(e, parent);
        created[i] = control;
        // Buttons stay out of controls_ and are reached through hitList_ and their bar, but they
        // still fill their created slot: a ToolBar nested in a Button needs it as its parent.
        if (control && e.kind != ElementKind::Button) controls_.push_back(control);
    }
}

// Builds the control for one plan entry and files it in the lists its kind needs. owned_ holds the
// object; the returned pointer and those in the lists are plain references to it. Null means the
// element has no control.
BaseControl* mainWindow::CreateControl(const ElementPlan& e, BaseControl* parent) {
    const ControlAttributes& a = e.attributes;
    const ImageEntry* entry = FindImageEntry(entries_, a.src);
    // The pointer returned is to the control itself, not to the slot in owned_, so it stays valid
    // when the vector grows.
    auto adopt = [this](std::unique_ptr<BaseControl> c) {
        owned_.push_back(std::move(c));
        return owned_.back().get();
    };
    switch (e.kind) {
    case ElementKind::SystemButton: {
        BaseControl* b = adopt(std::make_unique<SystemButton>(a.pos.first, a.pos.second, a.size.first,
                                                              a.size.second, a.id,
                                                              entry ? ResourceNumber(entry->path) : 0, hwnd_,
                                                              pictures_, scale_));
        b->SetHint(a.hint);
        hitList_.push_back(b);
        b->SetParent(parent);
        b->SetTypeName("SystemButton");
        return b;
    }
    case ElementKind::Image: {
        // A picture without a registry entry gives no control, whereas a SystemButton in the same
        // case is still built, with resource number 0.
        if (!entry) return nullptr;
        BaseControl* img = adopt(std::make_unique<Image>(a.pos.first, a.pos.second, hwnd_, entry->path, pictures_, scale_));
        img->SetParent(parent);
        return img;
    }
    case ElementKind::Text: {
        BaseControl* t = adopt(std::make_unique<MyText>(a.pos.first, a.pos.second, hwnd_, a.text, a.fsize, a.colour,
                                                                  scale_));
        t->SetParent(parent);
        t->SetTypeName("TitleText");
        return t;
    }
    case ElementKind::Title: {
        ToolBarArgs args;
        args.x = a.pos.first;
        args.y = a.pos.second;
        // The title takes the page's width instead of its own size attribute; only its position
        // and height come from the element.
        args.width = width_;
        args.height = a.size.second;
        args.alpha1 = args.alpha2 = 255;
        args.step = 0;
        args.source = canvas_;
        args.hwnd = hwnd_;
        args.isMove = true;
        args.colour1 = args.colour2 = 0xFFFFFF;
        BaseControl* t = adopt(std::make_unique<ToolBar>(args, shared_));
        t->SetParent(parent);
        t->SetTypeName("Title");
        return t;
    }
    case ElementKind::ToolBar:
    case ElementKind::FootBar: {
        ToolBarArgs args;
        args.x = a.pos.first;
        args.y = a.pos.second;
        args.width = a.size.first;
        args.height = a.size.second;
        args.id = a.id;
        args.alpha1 = a.alpha1;
        args.alpha2 = a.alpha2;
        args.maskColor = a.maskColor;
        args.step = a.step;
        args.source = canvas_;
        args.hwnd = hwnd_;
        args.leftDis = a.leftDis;
        args.topDis = a.topDis;
        args.midDis = a.midDis;
        args.isMove = a.isMove;
        args.buttonBkImage = a.buttonBkImage;
        // Both identifiers must be present: with just one given, both file names stay empty.
        if (a.bbiSrc1 && a.bbiSrc2) {
            // Background files take the last entry of an id.
            const ImageEntry* hover = FindLastImageEntry(entries_, *a.bbiSrc1);
            const ImageEntry* pressed = FindLastImageEntry(entries_, *a.bbiSrc2);
            args.hoverFile = hover ? hover->path : "";
            args.pressedFile = pressed ? pressed->path : "";
        }
        args.isChangeColor = a.isChangeColor;
        args.colour1 = a.colour1;
        args.colour2 = a.colour2;
        args.tStyle = a.tStyle;
        auto owned = std::make_unique<ToolBar>(args, shared_);
        // Taken before the move, because adopt returns a BaseControl pointer and the calls below
        // need the ToolBar type.
        ToolBar* bar = owned.get();
        adopt(std::move(owned));
        bar->SetParent(parent);
        // A FootBar leaves here, so it is never entered in toolBars_ nor hung on a button as a
        // drop bar.
        if (e.kind == ElementKind::FootBar) {
            bar->SetTypeName("FootBar");
            return bar;
        }
        bar->SetTypeName("ToolBar");
        barCapacity_ = 8;
        // The type name stands in for a type check before the static_cast: in this function only
        // Button objects are given the name "Button". The drop bar starts hidden, and
        // ToolBar::Draw paints nothing while it is.
        if (parent && parent->TypeName() == "Button") {
            static_cast<Button*>(parent)->SetDropBar(bar);
            bar->SetHidden(true);
        }
        toolBars_.push_back(bar);
        return bar;
    }
    case ElementKind::Button: {
        const std::string icon = entry ? ExecutableRelativePath(exeFolder_, entry->path) : std::string();
        auto owned = std::make_unique<Button>(a.pos.first, a.pos.second, a.size.first, a.size.second, a.id,
                                              icon, hwnd_);
        Button* b = owned.get();
        adopt(std::move(owned));
        b->SetHint(a.hint);
        // Only a bar control can take the button: a page element that
        // happens to be named ToolBar gives no bar.
        auto* bar = dynamic_cast<ToolBar*>(parent);
        // Title controls are ToolBar objects too, so the cast alone would accept them; the name
        // test keeps buttons under a Title out of its item list.
        if (bar && (e.parentName == "ToolBar" || e.parentName == "FootBar")) {
            b->SetParent(bar);
            bar->AddItem(b);
            b->Place();
            barButtons_.push_back(b);
        }
        b->SetTypeName("Button");
        // Entered whether or not a bar took the button, unlike barButtons_, which holds only those
        // in a bar.
        hitList_.push_back(b);
        return b;
    }
    case ElementKind::Body: {
        BaseControl* body = adopt(std::make_unique<Cbody>(a.pos.first, a.pos.second, a.size.first, a.size.second,
                                                          a.id, hwnd_));
        body->SetParent(parent);
        // Kept in unscaled layout units. With several Body elements the last one read wins.
        body_ = {a.pos.first, a.pos.second, a.size.first, a.size.second};
        return body;
    }
    case ElementKind::Other:
        break;
    }
    return nullptr;
}

}  // namespace skin
