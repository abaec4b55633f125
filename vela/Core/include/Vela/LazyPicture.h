#pragma once
// LazyPicture: a picture value of the style sheets, named by its file and resolved per backing
// scale when it is first drawn. This declaration holds what style values need of it: a value type
// that can be empty, copied and compared; resolving and drawing come with the drawing path.
#include <string>

namespace Orvo::Vela {

class LazyPicture {
public:
    // The empty picture: draws nothing.
    LazyPicture() = default;
    explicit LazyPicture(std::string name) : m_strName(std::move(name)) {}

    bool empty() const { return m_strName.empty(); }
    // The picture's file name as the style sheet gave it; empty for the empty picture.
    const std::string& getName() const { return m_strName; }

    friend bool operator==(const LazyPicture& a, const LazyPicture& b) { return a.m_strName == b.m_strName; }
    friend bool operator!=(const LazyPicture& a, const LazyPicture& b) { return !(a == b); }

    // The one empty picture that readers hand out for "no picture".
    static const LazyPicture gEmptyPicture;

private:
    std::string m_strName;
};

} // namespace Orvo::Vela
