#pragma once
// The program's own icon for the Qt windows, in every size the build drew it
// (the PNG files are built into the program: nothing to find at run time).
#include <QIcon>

namespace sirta {

struct EmbeddedImage {
  const unsigned char* bytes;
  int size;
};
extern const EmbeddedImage kProgramIconImages[];
extern const int kProgramIconImageCount;

QIcon ProgramIcon();

}  // namespace sirta
