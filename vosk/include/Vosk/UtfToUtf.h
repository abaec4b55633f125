#pragma once
// utf_to_utf_chseqref: text converted from one UTF to another, owned and offered as a character
// sequence (pointer and length in units of the target UTF). Invalid input units are dropped.
#include <cstddef>
#include <string>

#include <boost/locale/encoding_utf.hpp>

namespace Orvo::Vosk {

template <class To, class From> class utf_to_utf_chseqref {
public:
    explicit utf_to_utf_chseqref(const std::basic_string<From>& text)
        : m_strText(boost::locale::conv::utf_to_utf<To>(text.data(), text.data() + text.size(),
                                                        boost::locale::conv::skip))
    {
    }

    // The units, NUL-terminated; valid while this object lives.
    const To* data() const noexcept { return m_strText.c_str(); }
    size_t size() const noexcept { return m_strText.size(); }

private:
    std::basic_string<To> m_strText;
};

} // namespace Orvo::Vosk
