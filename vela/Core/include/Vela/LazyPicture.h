#pragma once
// LazyPicture: a picture value of the style sheets, one picture at every backing scale factor,
// made only when some code draws or measures it at a scale. It asks its factory for the picture
// made for that scale (for files, the high-density variant) and, when there is none, scales the
// picture of scale 1.0 with nearest-neighbour sampling. Every picture it produced stays in its map,
// so each scale is resolved once per lazy picture.
//
// Copies share the pictures that existed when they were copied and the factory; afterwards each
// copy fills its own map. The name is the file name a style sheet gave, kept to tell values apart.
// resolve() fills the map although it is const: main thread only.
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace Orvo::Mirra {
class Picture;
}

namespace Orvo::Vela {

class LazyPicture {
public:
    using tPicturePtr = std::shared_ptr<const Mirra::Picture>;
    // The picture made for a scale, or null when there is none.
    using tFactory = std::function<tPicturePtr(float scale)>;

    // The empty picture: resolves to nothing at every scale.
    LazyPicture() = default;
    // A named picture without source: resolves to nothing.
    explicit LazyPicture(std::string name) : m_strName(std::move(name)) {}
    // One picture for scale 1.0; a null picture gives an empty lazy picture.
    explicit LazyPicture(tPicturePtr picture);
    // Pictures made on demand by the factory.
    LazyPicture(std::string name, tFactory factory)
        : m_strName(std::move(name)), m_fnFactory(std::move(factory))
    {
    }

    // No name, no factory and no picture.
    bool empty() const { return m_strName.empty() && !m_fnFactory && m_collPictures.empty(); }
    const std::string& getName() const { return m_strName; }

    // The picture for the scale, or null; it stays valid while this lazy picture (or another owner
    // of the shared picture) exists.
    const Mirra::Picture* resolve(float scale) const;

    friend bool operator==(const LazyPicture& a, const LazyPicture& b) { return a.m_strName == b.m_strName; }
    friend bool operator!=(const LazyPicture& a, const LazyPicture& b) { return !(a == b); }

    // The one empty picture that readers hand out for "no picture".
    static const LazyPicture gEmptyPicture;

private:
    std::string m_strName;
    tFactory m_fnFactory;
    mutable std::map<float, tPicturePtr> m_collPictures;
};

} // namespace Orvo::Vela
