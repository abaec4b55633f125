// libFuzzer harness of the picture readers: each input is a picture file handed to readDetect,
// which tries the PNG, JPEG and TGA readers on it. Inputs of an odd length are read through a
// big-endian stream, so both byte orders of the TGA reader are reached. Build with clang and
// -DORVO_FUZZ=ON, write the seed files with orvo_picture_seeds <folder>, then run:
//   orvo_picture_fuzz -rss_limit_mb=4096 <folder>
// (a header may ask for the largest picture, 1 GiB, beside the decoder's own buffers).
#include <Mirra/Picture.h>

#include <Vosk/MemoryStream.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Orvo::Vosk::MemoryStream stream;
    stream.getMemoryStorage().init(Orvo::Vosk::IStorage::eAccessRead, const_cast<uint8_t*>(data), size);
    if (size % 2)
        stream.setByteOrder(Orvo::Vosk::Endian::eBigEndian);
    Orvo::Mirra::Picture picture;
    picture.readDetect(stream, Orvo::Mirra::Picture::eOrientationVertical, true);
    return 0;
}
