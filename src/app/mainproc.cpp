#include "app/mainproc.h"

#include <QApplication>

namespace kovrin {

int MAIN(int argc, char** argv) {
  QApplication a(argc, argv);
  return 0;
}

}  // namespace kovrin
