/*
 * Decodes each PNG built into the program into a pixmap and collects them in one icon, skipping
 * any image that fails to decode.
 */
#include "ui/qt/program_icon.h"

#include <QPixmap>

namespace sirta {

QIcon ProgramIcon() {
  QIcon icon;
  for (int i = 0; i < kProgramIconImageCount; ++i) {
    QPixmap pixmap;
    if (pixmap.loadFromData(kProgramIconImages[i].bytes, static_cast<unsigned>(kProgramIconImages[i].size), "PNG"))
      icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace sirta
