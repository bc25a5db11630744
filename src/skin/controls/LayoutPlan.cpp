/*
 * Turns a page's XML tree into a flat list of element plans, without creating any control.
 * ReadPagePlan reads the page's own attributes, then ReadSiblings walks the children depth first,
 * and ReadControlAttributes reads the same full set for each element whatever its kind. Nesting
 * survives as parent indexes into the list, so the order of the elements must not change
 * afterwards.
 */
#include "LayoutPlan.h"

#include <tinyxml.h>

#include <cstring>

namespace skin {

namespace {

const char* Attr(const TiXmlElement& e, const char* name) { return e.Attribute(name); }

std::string Text(const TiXmlElement& e, const char* name) {
    const char* v = e.Attribute(name);
    return v ? v : "";
}

// The fallback stands in only for a missing attribute; one present without digits gives 0, so an
// empty step is 0 and not 1.
int IntOr(const TiXmlElement& e, const char* name, int fallback) {
    const char* v = Attr(e, name);
    return v ? ParseInt(v) : fallback;
}

uint32_t ColourOr(const TiXmlElement& e, const char* name, uint32_t fallback) {
    const char* v = Attr(e, name);
    return v ? ParseColour(v) : fallback;
}

// Keeps a missing attribute apart from an empty one, which Text merges.
std::optional<std::string> Optional(const TiXmlElement& e, const char* name) {
    const char* v = Attr(e, name);
    if (!v) return std::nullopt;
    return std::string(v);
}

// Appends each element before its children, so a parent's index is always lower than theirs. For A
// holding B, followed by C, the list is A, B, C with parents -1, 0, -1 at the top level.
void ReadSiblings(const TiXmlElement* first, int parent, const std::string& parentName,
                  std::vector<ElementPlan>& out) {
    for (const TiXmlElement* e = first; e; e = e->NextSiblingElement()) {
        ElementPlan plan;
        plan.name = e->Value() ? e->Value() : "";
        plan.kind = KindOfElement(plan.name.c_str());
        plan.attributes = ReadControlAttributes(*e);
        plan.parent = parent;
        plan.parentName = parentName;
        const std::string name = plan.name;  // out grows below: no reference into it
        out.push_back(std::move(plan));
        // Taken before the recursion, which appends more entries and would move the last index.
        const int self = static_cast<int>(out.size()) - 1;
        ReadSiblings(e->FirstChildElement(), self, name, out);
    }
}

}  // namespace

ElementKind KindOfElement(const char* name) {
    struct Entry { const char* name; ElementKind kind; };
    static constexpr Entry kKinds[] = {
        {"SystemButton", ElementKind::SystemButton}, {"image", ElementKind::Image},
        {"Text", ElementKind::Text},                 {"Title", ElementKind::Title},
        {"ToolBar", ElementKind::ToolBar},           {"FootBar", ElementKind::FootBar},
        {"Button", ElementKind::Button},             {"Body", ElementKind::Body},
    };
    if (!name) return ElementKind::Other;
    // The comparison is case-sensitive: "image" matches, "Image" falls through to Other.
    for (const auto& k : kKinds) {
        if (std::strcmp(k.name, name) == 0) return k.kind;
    }
    return ElementKind::Other;
}

ControlAttributes ReadControlAttributes(const TiXmlElement& e) {
    ControlAttributes a;
    // A missing pos or size reads as 0,0, since ParsePairText accepts the null.
    a.pos = ParsePairText(Attr(e, "pos"));
    a.size = ParsePairText(Attr(e, "size"));
    a.id = IntOr(e, "id", 0);
    a.src = Text(e, "src");
    a.hint = Text(e, "Hint");
    a.text = Text(e, "text");
    a.fsize = IntOr(e, "fsize", 0);
    a.colour = ColourOr(e, "Color", 0xFFFFFF);
    a.alpha1 = IntOr(e, "alpha1", 0);
    a.alpha2 = IntOr(e, "alpha2", 0);
    a.maskColor = ColourOr(e, "maskColor", 0);
    a.step = IntOr(e, "step", 1);
    a.leftDis = IntOr(e, "leftDis", 0);
    a.topDis = IntOr(e, "topDis", 0);
    a.midDis = IntOr(e, "midDis", 0);
    a.isMove = IntOr(e, "IsMove", 0) != 0;
    a.isChangeColor = IntOr(e, "IsChangeColor", 0) != 0;
    a.buttonBkImage = IntOr(e, "ButtonBKImage", 0) != 0;
    a.tStyle = IntOr(e, "Tstyle", 0) != 0;
    a.colour1 = ColourOr(e, "Color1", 0xFFFFFF);
    a.colour2 = ColourOr(e, "Color2", 0);
    a.bbiSrc1 = Optional(e, "BBISrc1");
    a.bbiSrc2 = Optional(e, "BBISrc2");
    return a;
}

PagePlan ReadPagePlan(const TiXmlElement& page) {
    PagePlan plan;
    plan.pos = ParsePairText(Attr(page, "pos"));
    plan.size = ParsePairText(Attr(page, "size"));
    plan.style = IntOr(page, "style", 0);
    // Parent -1 and an empty parent name mark the elements directly under the page.
    ReadSiblings(page.FirstChildElement(), -1, std::string(), plan.elements);
    return plan;
}

}  // namespace skin
