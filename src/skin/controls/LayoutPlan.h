// A page element of the skin layout document read once into typed records,
// one per element in document order. The Windows loader builds controls from
// these; nothing below parses text again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AttributeForms.h"

class TiXmlElement;

namespace skin {

enum class ElementKind { Other, SystemButton, Image, Text, Title, ToolBar, FootBar, Button, Body };

// Exact, case-sensitive: "image" is the only lower-case name.
ElementKind KindOfElement(const char* name);

// Every attribute of the control table, converted, with its default.
struct ControlAttributes {
    IntPair pos;
    IntPair size;
    int id = 0;
    std::string src;
    std::string hint;
    std::string text;
    int fsize = 0;
    uint32_t colour = 0xFFFFFF;
    int alpha1 = 0;
    int alpha2 = 0;
    uint32_t maskColor = 0;
    int step = 1;
    int leftDis = 0;
    int topDis = 0;
    int midDis = 0;
    bool isMove = false;
    bool isChangeColor = false;
    bool buttonBkImage = false;
    bool tStyle = false;
    uint32_t colour1 = 0xFFFFFF;
    uint32_t colour2 = 0;
    std::optional<std::string> bbiSrc1;
    std::optional<std::string> bbiSrc2;
};

ControlAttributes ReadControlAttributes(const TiXmlElement& element);

struct ElementPlan {
    ElementKind kind = ElementKind::Other;
    std::string name;
    ControlAttributes attributes;
    int parent = -1;          // index of the enclosing element's plan, -1 under the page
    std::string parentName;   // the enclosing element's name, empty under the page
};

struct PagePlan {
    IntPair pos;
    IntPair size;
    int style = 0;
    std::vector<ElementPlan> elements;  // document order, parents before children
};

PagePlan ReadPagePlan(const TiXmlElement& page);

}  // namespace skin
