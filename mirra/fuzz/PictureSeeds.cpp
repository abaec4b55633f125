// Writes the picture files that the reader tests make into a folder, as seed corpus for
// orvo_picture_fuzz: orvo_picture_seeds <folder>.
#include <cstdio>
#include <string>

#include "PictureFiles.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::vector<PictureFiles::Bytes> files = PictureFiles::seedFiles();
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string path = std::string(argv[1]) + "/seed" + std::to_string(i);
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file || std::fwrite(files[i].data(), 1, files[i].size(), file) != files[i].size()) {
            std::perror(path.c_str());
            return 1;
        }
        std::fclose(file);
    }
    std::printf("%zu seed files in %s\n", files.size(), argv[1]);
    return 0;
}
