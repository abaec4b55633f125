/*
 * Builds each engine's FreeType object and hands out one shared engine, created on first call.
 */
#include <Mirra/Font.h>

#include "Text/FreeType.h"

namespace Orvo::Mirra {

FontEngine::FontEngine() : m_pFreeType(std::make_unique<DETAIL::FreeType>()) {}

FontEngine::~FontEngine() = default;

FontEngine& getSystemFontEngine()
{
    static FontEngine s_engine;
    return s_engine;
}

} // namespace Orvo::Mirra
