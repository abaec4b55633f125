// Picture::readDetect: the reader whose format the data has, found by trying each in turn.
#include <Mirra/Picture.h>

#include <Vosk/IStorage.h>
#include <Vosk/Stream.h>

namespace Orvo::Mirra {

bool Picture::readDetect(Vosk::Stream& stream, eOrientation orientation, bool detectAlpha)
{
    Vosk::IStorage* storage = stream.getStorage();
    const int64_t start = storage ? storage->getPos64() : -1;
    auto rewind = [&] {
        if (storage)
            storage->seek64(start, Vosk::IStorage::eSeekSet);
    };
    if (readPNG(stream, orientation, detectAlpha))
        return true;
    rewind();
    if (readJPG(stream, orientation, detectAlpha))
        return true;
    rewind();
    return readTGA(stream, orientation, detectAlpha);
}

} // namespace Orvo::Mirra
