#pragma once

#include <QIcon>
#include <QPixmap>

namespace korvel::app {

// The eight 16 by 16 images of the main window (rows and toolbar), by index.
enum ImageIndex {
    imgRowPending = 0,
    imgRowDownloaded = 1,
    imgRowFailed = 2,
    imgSearch = 3,
    imgStartDownload = 4,
    imgHelp = 5,
    imgStop = 6,
    imgDelete = 7,
    imgCount = 8,
};

// Image `index` of the main window's image list; a null icon out of range.
QIcon ImageList1(int index);
// The glyph of the small search button beside the address box.
QIcon FindGlyph();
// The program's icon, drawn at `size` pixels square.
QPixmap ProgramIcon(int size);

}  // namespace korvel::app
