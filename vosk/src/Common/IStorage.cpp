#include "Vosk/IStorage.h"

namespace Orvo::Vosk {

IStorage::~IStorage() = default;

} // namespace Orvo::Vosk
