/*
 * Reads a style property as a boolean, whether it is stored as a bool, a plain number or a word.
 */
#include "Vela/Property.h"

namespace Orvo::Vela {

namespace {
// Results are returned by pointer, so these need static lifetime.
const bool s_bTrue = true;
const bool s_bFalse = false;
} // namespace

const bool* Property::getBoolValue() const
{
    if (const bool* value = get<eBool>())
        return value;
    if (m_eUnit == eUnitNone) {
        if (const int32_t* value = get<eInt>())
            return *value != 0 ? &s_bTrue : &s_bFalse;
        if (const uint32_t* value = get<eUnsigned>())
            return *value != 0 ? &s_bTrue : &s_bFalse;
    }
    if (m_eUnit == eUnitIdentifier) {
        if (const std::string* text = get<eString>()) {
            if (*text == "yes" || *text == "true")
                return &s_bTrue;
            if (*text == "no" || *text == "false")
                return &s_bFalse;
        }
    }
    // Null means "not a boolean", which callers must tell apart from false.
    return nullptr;
}

// Unlike getBoolValue, this accepts neither "false" nor 0.
bool Property::isNo() const
{
    const std::string* text = get<eString>();
    return m_eUnit == eUnitIdentifier && text && *text == "no";
}

} // namespace Orvo::Vela
