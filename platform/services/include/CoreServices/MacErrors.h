#pragma once
// Result codes of the Carbon File, Folder, Resource and Memory Managers, with the platform's
// values. They fit an OSErr and are returned as OSStatus too.
#include <CoreServices/MacTypes.h>

enum : OSErr {
    noErr = 0,
    dskFulErr = -34,   // disk full
    nsvErr = -35,      // no such volume (also: past the last volume of an index walk)
    ioErr = -36,       // I/O error
    bdNamErr = -37,    // bad file name
    eofErr = -39,      // end of file
    fnfErr = -43,      // file not found
    wPrErr = -44,      // volume is write-protected
    dupFNErr = -48,    // the name exists already
    paramErr = -50,    // bad argument
    permErr = -54,     // permission denied
    memFullErr = -108, // out of memory
    nilHandleErr = -109,
    memWZErr = -111,     // the handle is not a live block
    dirNFErr = -120,     // folder not found
    resNotFound = -192,  // no such resource
    resFNotFound = -193, // no such resource file
    afpAccessDenied = -5000,
    errFSBadFSRef = -1401,
    errFSBadBuffer = -1404,
    errFSNotAFolder = -1407,
    errFSNoMoreItems = -1417,
    errFSBadItemCount = -1418,
    errFSBadIteratorFlags = -1419,
};
