/*
 * Turns the parsed rules of a style sheet into one list of selector and property pairs per
 * property name, and answers which of them can apply to a widget. The declarations of a rule are
 * folded into composite values such as fonts and pictures, gathered by selector weight in
 * m_collWorking and then moved into m_collRules. m_collRuleIndex points at those lists, and
 * m_collCache holds, per widget and name, pointers to single entries in them. After the rules are
 * replaced, the index has to be rebuilt and the cache cleared before the next lookup.
 */
#include "Vela/StyleSheet.h"

#include <memory>

#include <Mirra/PictureProperties.h>

#include "Vela/StyleParser2.h"
#include "Vela/StyleProperties.h"
#include "Vela/StyleSheetSource.h"
#include "Vela/Widget.h"

namespace Orvo::Vela {

namespace {

// The names the transfer turns into composite values.
const orvo::symbol s_fontName("font-name"), s_fontFamily("font-family"), s_fontResid("font-resid"),
    s_fontSize("font-size"), s_fontStyle("font-style"), s_fontHinting("font-hinting"), s_image("image"),
    s_dyeMask("dye-mask"), s_animations("animations"), s_dyeMaskAnimations("dye-mask-animations"),
    s_fixed("fixed"), s_fixedTop("fixed-top"), s_fixedBottom("fixed-bottom"), s_fixedLeft("fixed-left"),
    s_fixedRight("fixed-right"), s_relativeLeft("relative-left"), s_relativeTop("relative-top"),
    s_foregroundRelativeLeft("foreground-relative-left"), s_foregroundRelativeTop("foreground-relative-top");

// The style flag of a font named by its family rather than its file.
constexpr uint32_t kFontFamilyFlag = 8;
constexpr uint32_t kFontHintingFlag = Mirra::Font::kFlagHinting;

// A URL declaration gives its text, the identifier "no" the empty text; anything else nothing.
bool retrieveURL(const Property& property, std::string& url)
{
    if (property.m_eUnit == Property::eUnitURL) {
        if (const std::string* text = property.get<Property::eString>()) {
            url = *text;
            return true;
        }
    }
    if (property.isNo()) {
        url.clear();
        return true;
    }
    return false;
}

// What one rule's declarations build up.
struct RuleComposites {
    explicit RuleComposites(const Mirra::Font::CreateData& defaults) : font(defaults), fontDefaults(defaults)
    {
    }

    void apply(const Property& p);
    void store(StyleSheet& sheet, const std::vector<Selector>& selectors, StyleSheetSource& source) const;

    Mirra::Font::CreateData font;
    const Mirra::Font::CreateData fontDefaults;
    bool family = false;
    // Kept apart from the URLs because an empty URL is a valid declaration: "image: no" stores an
    // empty picture, while a rule without an image stores no picture property.
    bool pictureGiven = false, dyeMaskGiven = false;
    std::string pictureURL, dyeMaskURL;
    Mirra::PictureProperties pictureSettings, dyeMaskSettings;
    bool displacementGiven = false, textDisplacementGiven = false;
    Vosk::Point displacement, textDisplacement;
};

// Folds one declaration into the rule's state and stores nothing in the sheet. A later declaration
// replaces an earlier one: fixed 5 followed by fixed-left 8 leaves 8 on the left and 5 on the
// other sides. A name with an unexpected unit is ignored.
void RuleComposites::apply(const Property& p)
{
    const orvo::symbol name = p.m_name;
    const Property::eUnit unit = p.m_eUnit;
    const int32_t* number = p.get<Property::eInt>(); // a float adds nothing
    const bool plain = unit == Property::eUnitNone;
    const bool length = plain || unit == Property::eUnitPixel;
    auto bothSettings = [this](auto&& change) {
        change(pictureSettings);
        change(dyeMaskSettings);
    };

    if (name == s_fontSize && length && number) {
        font.size = *number;
    } else if (name == s_fontHinting && unit == Property::eUnitBool) {
        if (const bool* on = p.get<Property::eBool>())
            font.flags = *on ? (font.flags | kFontHintingFlag) : (font.flags & ~kFontHintingFlag);
    } else if (name == s_fontStyle && unit == Property::eUnitIdentifier) {
        // Styles add up: bold followed by italic sets both flags, and an unknown word changes
        // nothing.
        const std::string* text = p.get<Property::eString>();
        if (text && *text == "bold")
            font.flags |= Mirra::Font::kFlagBold;
        else if (text && *text == "italic")
            font.flags |= Mirra::Font::kFlagItalic;
        else if (text && *text == "underline")
            font.flags |= Mirra::Font::kFlagUnderline;
    } else if (name == s_fontResid && plain && number) {
        font.resourceNumber = static_cast<uint32_t>(*number);
    } else if (name == s_fontName && unit == Property::eUnitURL) {
        if (const std::string* text = p.get<Property::eString>())
            font.name = *text;
    } else if (name == s_fontFamily && unit == Property::eUnitIdentifier) {
        if (const std::string* text = p.get<Property::eString>()) {
            font.name = *text;
            family = true;
        }
    } else if (name == s_image) {
        // Only the URL is noted here. The picture is requested in store(), because animations or
        // fixed may still follow in the same rule and change its settings.
        if (retrieveURL(p, pictureURL))
            pictureGiven = true;
    } else if (name == s_dyeMask) {
        if (retrieveURL(p, dyeMaskURL))
            dyeMaskGiven = true;
    } else if (name == s_animations && plain && number) {
        pictureSettings.setNumAnimations(static_cast<unsigned>(*number));
    } else if (name == s_dyeMaskAnimations && plain && number) {
        dyeMaskSettings.setNumAnimations(static_cast<unsigned>(*number));
    } else if (name == s_fixed && length && number) {
        int n = *number;
        bothSettings([n](Mirra::PictureProperties& s) {
            s.setFixedTop(n);
            s.setFixedBottom(n);
            s.setFixedLeft(n);
            s.setFixedRight(n);
            s.setVertResizable(true);
            s.setHorzResizable(true);
        });
    } else if ((name == s_fixedTop || name == s_fixedBottom) && length && number) {
        int n = *number;
        bool top = name == s_fixedTop;
        bothSettings([n, top](Mirra::PictureProperties& s) {
            top ? s.setFixedTop(n) : s.setFixedBottom(n);
            s.setVertResizable(true);
        });
    } else if ((name == s_fixedLeft || name == s_fixedRight) && length && number) {
        int n = *number;
        bool left = name == s_fixedLeft;
        bothSettings([n, left](Mirra::PictureProperties& s) {
            left ? s.setFixedLeft(n) : s.setFixedRight(n);
            s.setHorzResizable(true);
        });
    } else if (name == s_relativeLeft && length && number) {
        displacement.x = *number;
        displacementGiven = true;
    } else if (name == s_relativeTop && length && number) {
        displacement.y = *number;
        displacementGiven = true;
    } else if (name == s_foregroundRelativeLeft && length && number) {
        textDisplacement.x = *number;
        textDisplacementGiven = true;
    } else if (name == s_foregroundRelativeTop && length && number) {
        textDisplacement.y = *number;
        textDisplacementGiven = true;
    }
}

// Adds the composite properties under the rule's own selectors, next to the raw declarations. It
// has to run after the rule's last apply(), when the settings and the font are complete.
void RuleComposites::store(StyleSheet& sheet, const std::vector<Selector>& selectors,
                           StyleSheetSource& source) const
{
    auto put = [&](Property::tValue value, orvo::symbol name, Property::eUnit unit) {
        sheet.insertRulesIntoTemporary(selectors, Property(std::move(value), name, unit));
    };
    auto picture = [&](const std::string& url, const Mirra::PictureProperties& settings) {
        // The shared empty picture becomes a real entry, so a lookup can end at it instead of
        // going on to another rule's picture.
        return url.empty() ? LazyPicture::gEmptyPicture : source.getImage(url, settings);
    };
    if (pictureGiven)
        put(Property::makeValue<Property::ePicture>(picture(pictureURL, pictureSettings)),
            properties::picture, Property::eUnitPicture);
    if (dyeMaskGiven)
        put(Property::makeValue<Property::ePicture>(picture(dyeMaskURL, dyeMaskSettings)),
            properties::dyeMaskPicture, Property::eUnitPicture);
    if (displacementGiven)
        put(Property::makeValue<Property::ePoint>(displacement), properties::pictureDisplacement,
            Property::eUnitPoint);
    if (textDisplacementGiven)
        put(Property::makeValue<Property::ePoint>(textDisplacement), properties::textDisplacement,
            Property::eUnitPoint);

    Mirra::Font::CreateData request;
    request.engine = Mirra::getSystemFontEngine().handle();
    // A name takes precedence: the resource number is dropped even if the rule gave one.
    if (!font.name.empty()) {
        request.name = font.name;
        request.resourceNumber = 0;
        request.size = font.size;
        request.flags = font.flags | (family ? kFontFamilyFlag : 0);
    } else if (font.resourceNumber == fontDefaults.resourceNumber && font.size == fontDefaults.size &&
               font.flags == fontDefaults.flags) {
        // A rule that leaves the font at its defaults adds no font entry, so it cannot hide the
        // font of another rule. With a default size of 12, a lone font-size of 14 stores a font
        // and a lone 12 does not.
        return;
    } else {
        request.resourceNumber = font.resourceNumber;
        request.size = font.size;
        request.flags = font.flags;
    }
    put(Property::makeValue<Property::eFont>(source.getFont(request)), properties::font, Property::eUnitFont);
}

} // namespace

StyleSheet::StyleSheet(StyleSheetSource& source) : m_source(source)
{
    m_collCache.max_load_factor(1.0f);
    m_collCache.rehash(2048);
}

// The index is rebuilt instead of copied because its pointers would lead into the other sheet's
// lists. The cache starts empty for the same reason.
StyleSheet::StyleSheet(const StyleSheet& other) : StyleSheet(other.m_source)
{
    m_collRules = other.m_collRules;
    indexRules();
}

// On a parse failure the transfer is skipped, so the rules are not replaced.
void StyleSheet::createDirect(Vosk::CharSequence text)
{
    StyleParser2 parser(this);
    if (parser.processString(text))
        transferParsedRules(parser);
    clearCache();
}

// Returns true only if the sheet was opened and parsed. Otherwise neither the rules nor the list
// of imported sheets is replaced.
bool StyleSheet::load(Vosk::CharSequence name)
{
    bool replaced = false;
    std::unique_ptr<Vosk::Stream> stream = m_source.openStyleSheet(name.str());
    if (stream) {
        StyleParser2 parser(this);
        if (parser.processStream(*stream, name.str())) {
            transferParsedRules(parser);
            m_collImportedSheets = parser.getImportedFiles();
            replaced = true;
        }
    }
    // Entries cached before the transfer point into lists that it has rebuilt, so they must be
    // gone before the next lookup.
    clearCache();
    return replaced;
}

// Adds one copy of the property per selector, keyed by the selector's weight. A rule with two
// selectors that declares image and animations and keeps the default font yields six entries: two
// per declaration and two for the composite picture. Equal weights keep the order of insertion.
void StyleSheet::insertRulesIntoTemporary(const std::vector<Selector>& selectors, const Property& property)
{
    auto& entries = m_collWorking[property.m_name];
    for (const Selector& selector : selectors)
        entries.emplace(selector.weight(), tRuleEntry(selector, property));
}

// Replaces all rules with those of the parser, which must have parsed successfully before. Raw
// declarations are kept beside the composites, so both can be looked up.
void StyleSheet::transferParsedRules(const StyleParser2& parser)
{
    m_collRules.clear();
    m_collRuleIndex.clear();
    m_collWorking.clear();
    const Mirra::Font::CreateData defaults = m_source.getDefaultFontData();
    for (const StyleParser2::tRule& rule : parser.getRules()) {
        RuleComposites composites(defaults);
        for (const Property& property : rule.properties) {
            composites.apply(property);
            insertRulesIntoTemporary(rule.selectors, property);
        }
        composites.store(*this, rule.selectors, m_source);
    }
    for (auto& [name, entries] : m_collWorking) {
        // The flat list keeps the order of the multimap, which matters because
        // StyleSheetManager::findProperty takes the first entry that applies.
        std::vector<tRuleEntry>& rules = m_collRules[name];
        rules.reserve(rules.size() + entries.size());
        while (!entries.empty()) {
            auto node = entries.extract(entries.begin()); // in multimap order, moved rather than copied
            rules.push_back(std::move(node.mapped()));
        }
    }
    m_collWorking.clear();
    indexRules();
}

// Stores the addresses of the lists inside m_collRules, so it has to run again whenever that
// container is refilled.
void StyleSheet::indexRules()
{
    m_collRuleIndex.clear();
    m_collRuleIndex.reserve(m_collRules.size());
    for (const auto& [name, rules] : m_collRules)
        m_collRuleIndex.emplace(name, &rules);
}

// Collects the entries whose selectors can match the widget, in rule order, and remembers them.
// Attributes and states are left to the manager, which tests them at each lookup, so a change of
// state needs no new list. The reference holds until the widget is erased or the cache is cleared.
const StyleSheet::tRuleRefs& StyleSheet::getPropertyCache(const Widget& widget, orvo::symbol name)
{
    const auto [slot, added] = m_collCache[&widget].try_emplace(name);
    tRuleRefs& refs = slot->second;
    // An empty list is an answer too: a name without matching rules is searched once, not at each
    // request.
    if (!added)
        return refs;
    if (const std::vector<tRuleEntry>* rules = getRules(name))
        for (const tRuleEntry& entry : *rules)
            if (entry.first.doesWidgetApply(widget, false))
                refs.push_back(&entry);
    return refs;
}

// The key is the widget's address, which a later widget may get again, so a destroyed widget must
// not leave its lists behind.
void StyleSheet::eraseWidget(const Widget& widget)
{
    m_collCache.erase(&widget);
}

const std::vector<StyleSheet::tRuleEntry>* StyleSheet::getRules(orvo::symbol name) const
{
    const auto found = m_collRuleIndex.find(name);
    return found == m_collRuleIndex.end() ? nullptr : found->second;
}

void StyleSheet::clearCache()
{
    m_collCache.clear();
}

} // namespace Orvo::Vela
