#pragma once
// ManagerContainer: the widget library's resource manager. It owns the style-sheet manager,
// decides once, at the first request, where resources live, opens them as byte streams by kind
// and name, and caches fonts by their description and decoded pictures by name and picture
// properties. Lib owns the one container.
//
// Where resources come from, decided at the first request:
//   - with the skin-folder search on (Lib::setSearchSkinDirectory), a folder "skin" beside the
//     application bundle, else "<application>/skin" in the user's data folder ($XDG_DATA_HOME,
//     by default ~/.local/share): every resource from there, nothing from the bundle;
//   - otherwise the bundle: files under Contents/Resources/skin/<kind>/, then the bundle's
//     resource map (kinds "PICTURE", "STYLESHEET", "TTFd").
// The folder the program is started from is never searched: what a program loads must not depend
// on where it happens to be started.
//
// Lookup failures go to StyleSheetErrorsLogSource. A picture file that is missing is remembered
// as missing until the next style sheet is opened (every sheet load opens its sheet here), so a
// panel that names it does not search the folders on every paint, and a sheet reloaded after the
// file was added finds it. A missing font is looked up again at every request. Main thread only;
// the caches are not locked.
#include <map>
#include <memory>
#include <set>
#include <string>

#include <Mirra/Font.h>
#include <Mirra/PictureProperties.h>
#include <Vela/LazyPicture.h>
#include <Vela/StyleSheetSource.h>
#include <Vosk/CharSequence.h>
#include <Vosk/CurrentDSOHandle.h>
#include <Vosk/FileName.h>

namespace Orvo::Mirra {
class Picture;
}
namespace Orvo::Vosk {
class Stream;
}

namespace Orvo::Vela {

class StyleSheetManager;

class ManagerContainer : public StyleSheetSource {
public:
    enum eResourceType : int { ResourcePictures = 0, ResourceStyleSheets = 1, ResourceFonts = 2 };
    // Folder names of the kinds, ending with a null entry; resource-map kinds.
    static const char* const s_pResTypePath[4];
    static const char* const s_pResTypes[3];

    // Orders font descriptions by resource number, pixel size, style flags, then name.
    struct tCompareFontCreateData {
        bool operator()(const Mirra::Font::CreateData& a, const Mirra::Font::CreateData& b) const;
    };
    // A decoded picture's key: the resolved file name and the properties it was decoded with
    // (the alpha flag takes no part).
    struct tPictureKey {
        std::string name;
        Mirra::PictureProperties properties;
        bool operator<(const tPictureKey& other) const;
    };

    ManagerContainer();
    ~ManagerContainer() override;
    ManagerContainer(const ManagerContainer&) = delete;
    ManagerContainer& operator=(const ManagerContainer&) = delete;

    StyleSheetManager& getStyleSheetManager() { return *m_pStyleSheetManager; }

    // Decides where resources live (see above); run by the first resource request.
    void checkResourcesLocation();
    // The resource open for reading, or null. `name` may hold "/" to address sub-folders.
    std::shared_ptr<Vosk::Stream> getResourceStream(const Vosk::CharSequence& name, eResourceType kind,
                                                    bool logErrors);
    // Resource number 1, 12 pixels, hinting when the library's font-hinting switch is on.
    Mirra::Font::CreateData getDefaultFontData() const override;
    // The cached font of the description, or null; a font that cannot be made is tried again at
    // the next call.
    const Mirra::Font* getFont(const Mirra::Font::CreateData& data) override;
    // A lazy picture that decodes the named file per backing scale (the "@2x" variant for scales
    // other than 1), sharing decoded pictures through the picture cache; a file found missing is
    // not looked up again until the next style sheet is opened.
    LazyPicture getImage(const std::string& name, const Mirra::PictureProperties& properties) override;
    // Opens the style sheet and forgets which pictures were missing.
    std::unique_ptr<Vosk::Stream> openStyleSheet(const std::string& name) override;
    // Decodes the picture resource into `picture` (made when null) and gives it the properties,
    // fixed borders times the scale; on failure `picture` becomes null. Without a resource
    // `picture` stays as it was.
    static void loadImage(std::shared_ptr<Mirra::Picture>& picture, const std::string& name,
                          const Mirra::PictureProperties& properties, float scale);

    int getLocation() const { return m_iLocation; }

private:
    // The bundle's resources folder in colon form, ending with ':'; empty when it has none.
    const std::string& resourcesFolderOf(CFBundleRef bundle);
    std::unique_ptr<Vosk::Stream> openResource(const Vosk::CharSequence& name, eResourceType kind,
                                               bool logErrors);
    std::shared_ptr<const Mirra::Picture>
    lookupPicture(const std::string& name, const Mirra::PictureProperties& properties, float scale);

    std::unique_ptr<StyleSheetManager> m_pStyleSheetManager;
    int m_iLocation = 0; // 0 not decided, 1 the bundle, 2 a skin folder
    Vosk::FileName m_skinFolder;
    // The resources folder of the bundle last read from, with that bundle (retained, so its
    // address names no other bundle while it is kept): found once, not at every resource.
    CFBundleRef m_pResourcesBundle = nullptr;
    std::string m_resourcesFolder;
    std::map<Mirra::Font::CreateData, std::shared_ptr<Mirra::Font>, tCompareFontCreateData> m_collFonts;
    std::map<tPictureKey, std::shared_ptr<Mirra::Picture>> m_collPictures;
    std::set<tPictureKey> m_collMissingPictures;
};

} // namespace Orvo::Vela
