// The standard cursors, the system cursor and the pointer position.
#include "Mirra/CursorManager.h"

#include <AppKit/NSCursor.h>
#include <AppKit/NSImage.h>
#include <CoreGraphics/CGWarpMouseCursor.h>
#include <Mirra/Picture.h>

#include "Cocoa/QuartzStatics.h"

namespace Orvo::Mirra {

id CursorManager::s_hStdCursors[kNumStdCursors] = {};
std::vector<Cursor*> CursorManager::s_collCursors;
int64_t CursorManager::s_nRegistrationCount = 0;
int64_t CursorManager::s_nCurrentRegistrationPos = -1;
int64_t CursorManager::s_hStdRegistration = -1;
bool CursorManager::s_bInit = false;

void CursorManager::init()
{
    if (s_bInit)
        return;
    s_bInit = true;
    s_hStdRegistration = beginRegistration();
    registerDefaultCursors();
    endRegistration(s_hStdRegistration);
}

void CursorManager::deInit()
{
    if (!s_bInit)
        return;
    destroyDefaultCursors();
    const int64_t start = s_hStdRegistration >> 32;
    const int64_t number = s_hStdRegistration & 0xFFFFFFFF;
    if (s_hStdRegistration >= 0 && s_nCurrentRegistrationPos < 0 && s_nRegistrationCount > 0 &&
        number == s_nRegistrationCount - 1) {
        for (size_t i = static_cast<size_t>(start); i < s_collCursors.size(); ++i)
            delete s_collCursors[i];
        s_collCursors.resize(static_cast<size_t>(start));
        --s_nRegistrationCount;
    }
    s_hStdRegistration = -1;
    s_bInit = false;
}

int64_t CursorManager::beginRegistration()
{
    if (s_nCurrentRegistrationPos >= 0)
        return -1;
    const int64_t start = static_cast<int64_t>(s_collCursors.size());
    const int64_t number = s_nRegistrationCount++;
    s_nCurrentRegistrationPos = start;
    return (start << 32) | number;
}

void CursorManager::endRegistration(int64_t handle)
{
    if (handle < 0 || (handle & 0xFFFFFFFF) > 0x7FFFFFFF)
        return;
    if ((handle >> 32) == s_nCurrentRegistrationPos && (handle & 0xFFFFFFFF) + 1 == s_nRegistrationCount)
        s_nCurrentRegistrationPos = -1;
}

void CursorManager::registerDefaultCursors()
{
    void* pool = objc_autoreleasePoolPush();
    NSCursor* crosshair = NSCursor::crosshairCursor();
    id table[kNumStdCursors] = {
        NSCursor::arrowCursor(),
        crosshair,
        NSCursor::openHandCursor(),
        NSCursor::IBeamCursor(),
        NSCursor::operationNotAllowedCursor(),
        crosshair,
        crosshair,
        NSCursor::resizeUpDownCursor(),
        crosshair,
        NSCursor::resizeLeftRightCursor(),
        NSCursor::resizeUpCursor(),
        NSCursor::arrowCursor(),
        nil, // the invisible cursor, below
        NSCursor::pointingHandCursor(),
        NSCursor::closedHandCursor(),
        NSCursor::dragCopyCursor(),
        NSCursor::dragLinkCursor(),
    };
    // The invisible cursor: a cleared 16 by 16 picture with alpha, its hot spot at the top left.
    Picture blank;
    blank.setAlphaChannel(true);
    blank.setSize(16, 16, false);
    blank.clear(0);
    NSImage* image = DETAIL::createNSImageFromPicture(blank, false);
    table[kCursorInvisible] = NSCursor::alloc()->initWithImage(image, NSMakePoint(0, 0));
    objc_release(image);
    for (int i = 0; i < kNumStdCursors; ++i)
        s_hStdCursors[i] = table[i];
    objc_autoreleasePoolPop(pool);
}

void CursorManager::destroyDefaultCursors()
{
    objc_release(s_hStdCursors[kCursorInvisible]);
    for (id& cursor : s_hStdCursors)
        cursor = nil;
}

void CursorManager::setSystemCursor(void* cursor)
{
    NSCursor* shown = cursor ? static_cast<NSCursor*>(static_cast<id>(cursor)) : NSCursor::arrowCursor();
    shown->set();
}

void CursorManager::resetSystemCursor()
{
    NSCursor::arrowCursor()->set();
}

void CursorManager::setCursorPos(const Vosk::Point& p)
{
    CGWarpMouseCursorPosition(CGPointMake(static_cast<float>(p.x), static_cast<float>(p.y)));
}

} // namespace Orvo::Mirra
