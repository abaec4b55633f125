#pragma once
// Selector: the condition part of a style rule and its weight.
//
// A selector holds conditions on the widget itself (type name, style class, identifier:
// ClassSelector; attributes: AttibuteSelector; the seven states: StateSelector) and a chain of
// conditions on its ancestors, nearest first. The weight ranks rules: the heavier selector wins,
// and among equal weights the rule written first (see operator<).
//
// Weight, a plain unsigned sum over the selector's own class and attribute parts and every
// ancestor element: type name 1, style class 0x10000, identifier 0x1000000, each distinct
// attribute name 0x10 (however many operators it carries); plus 0x100 per state condition of the
// selector itself. Main thread only.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <variant>

#include <Vosk/Symbol.h>

#include "Vela/AttributesMap.h"

namespace Orvo::Vela {

class Widget;

class ClassSelector {
public:
    // Interns the three texts; an empty text sets no condition. The type is the whole written
    // type ("TextPanel<Label>"); the universal "*" is stored as the empty type.
    void set(const std::string& type, const std::string& styleClass, const std::string& id);

    // The type test: an empty type passes; else the class name equals the type, or begins with
    // it immediately followed by "<" ("Bar" matches "Bar<X>"; "Bar<X>" matches only itself).
    bool doesClassIDapply(orvo::symbol className) const;
    // Identifier, style class and type of the widget.
    bool doesWidgetApply(const Widget& widget) const;

    uint32_t weight() const;

    orvo::symbol m_type;
    orvo::symbol m_styleClass;
    orvo::symbol m_id;
};

class AttibuteSelector {
public:
    // Operators of an attribute condition, with the keywords that write them.
    enum eRule : int32_t {
        eEquals = 2,     // "="  equal to the expected text
        eBeginsWith = 3, // "^=" begins with it
        eEndsWith = 4,   // "$=" ends with it
        eContains = 5,   // "*=" contains it
        eNotEquals = 6,  // "!=" differs from it
    };
    using tOperators = std::map<eRule, std::string>;
    using tConditions = std::map<orvo::symbol, tOperators, SymbolLess>;

    // An attribute value as the matcher sees it.
    struct tDoesntExist {};
    using tValue = std::variant<tDoesntExist, bool, std::string>;
    // A built-in attribute: its name and how it is computed from a widget. The table ends with a
    // row whose name is the empty symbol.
    struct tDescriptor {
        orvo::symbol name;
        tValue (*compute)(const Widget& widget);
    };
    // "getClass", "getStyle", "getId" (texts) and "isHorizontal" (a truth value for a horizontal
    // bar; no such attribute for other widgets).
    static const tDescriptor s_Descriptors[];
    // A built-in attribute that a widget member answers, as a text value.
    template <auto Member> static tValue getWidgetAttribute(const Widget& widget);

    // Tests one value against one operator and its expected text: a missing value fails; a truth
    // value passes when it equals (expected is "true" or "yes"), whatever the operator; a text is
    // compared by the operator.
    struct tCheckValueVisitor {
        eRule op;
        const std::string& expected;
        bool operator()(tDoesntExist) const { return false; }
        bool operator()(bool truth) const;
        bool operator()(const std::string& text) const;
    };

    // Sets the expected value of (name, operator); a second condition with the same name and
    // operator replaces the value.
    void setAttribute(orvo::symbol name, eRule op, const std::string& value);

    // Every condition holds for the widget: a widget's own attribute hides a built-in one of the
    // same name; a name that is neither fails.
    bool doesApply(const Widget& widget) const;
    // One value against all operators of one name. A missing value fails; a truth value passes
    // when it equals (expected is "true" or "yes"), whatever the operator; a text is compared.
    static bool doesMatch(const tValue& value, const tOperators& operators);
    static bool doesBuiltInApply(const Widget& widget, const tConditions::value_type& condition);

    bool empty() const { return m_conditions.empty(); }
    uint32_t weight() const { return static_cast<uint32_t>(m_conditions.size()) * 0x10u; }

    tConditions m_conditions;
};

class StateSelector {
public:
    enum : int32_t { eMustNotHold = 0, eMustHold = 1, eNoCondition = 2 };
    static constexpr int kStateCount = 7;

    // A state: its name and whether it holds for a widget.
    struct tStateDescriptor {
        orvo::symbol name;
        bool (*holds)(const Widget& widget);
    };
    // The states in condition order: "enabled", "selected", "down", "over", "focus", "input",
    // "dormant".
    static const tStateDescriptor s_StateDescriptors[kStateCount];

    // Sets the named condition to 1 (must hold) or 0 (must not hold); other names are ignored.
    void setState(orvo::symbol name, bool mustHold);
    // Every condition holds for the widget. A widget without a pane is never down, over, focus
    // or input.
    bool doesApply(const Widget& widget) const;

    uint32_t weight() const;

    int32_t m_conditions[kStateCount] = {eNoCondition, eNoCondition, eNoCondition, eNoCondition,
                                         eNoCondition, eNoCondition, eNoCondition};
};

class Selector {
public:
    // One ancestor condition. `directChild` is true when this ancestor must be the immediate parent
    // of the element matched before it in the chain (written with "::"), false when any further
    // ancestor will do (white space).
    struct tParentSelector {
        tParentSelector(const std::string& type, const std::string& styleClass, const std::string& id,
                        bool directChild);

        ClassSelector m_class;
        AttibuteSelector m_attributes;
        bool m_bDirectChild = false;
    };

    // An empty selector (matches every widget) that records where its rule was written.
    Selector(int32_t line, const std::string& sourceName);
    Selector(int32_t line, orvo::symbol sourceName) : m_sourceName(sourceName), m_iSourceLine(line) {}

    // The structural test of the widget and its ancestors, with or without every attribute
    // condition; states are not tested.
    bool doesWidgetApply(const Widget& widget, bool withAttributes) const;
    // Matches the parent chain upward from the cursor, leaving the cursor on the last widget it
    // looked at, null when the ancestors ran out.
    bool doesClassChainApply(const Widget*& cursor, bool withAttributes) const;
    // For a widget that passes the structural test: whether it also passes with the attribute
    // conditions (at once true for a selector without any).
    bool doAttributesApply(const Widget& widget) const;

    uint32_t weight() const;
    // True when this selector is heavier than the other, so an ascending order puts the heaviest
    // first.
    bool operator<(const Selector& other) const { return weight() > other.weight(); }

    ClassSelector m_class;
    AttibuteSelector m_attributes;
    std::vector<tParentSelector> m_parents; // nearest ancestor first
    StateSelector m_states;
    // For diagnostics only; they take no part in matching or weight.
    orvo::symbol m_sourceName;
    int32_t m_iSourceLine = 0;
};

} // namespace Orvo::Vela
