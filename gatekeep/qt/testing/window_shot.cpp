// kex-window-shot WINDOW FILE [X Y W H]: saves X window WINDOW (an id as
// xdotool prints it, or "root" for the whole screen) as a PNG, or only the
// rectangle X Y W H of it. Used by the screenshot script of the real console
// under a private X server.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 3 && argc != 7) {
    std::fprintf(stderr, "usage: %s <window id | root> <file.png> [x y width height]\n", argv[0]);
    return 2;
  }
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) {
    std::fprintf(stderr, "no screen\n");
    return 1;
  }
  const std::string which = argv[1];
  const WId id = which == "root" ? 0 : static_cast<WId>(std::stoull(which, nullptr, 0));
  int rect[4] = {0, 0, -1, -1};
  for (int i = 0; i < 4 && argc == 7; ++i) rect[i] = std::stoi(argv[3 + i]);
  const QPixmap picture = screen->grabWindow(id, rect[0], rect[1], rect[2], rect[3]);
  if (picture.isNull() || !picture.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
    std::fprintf(stderr, "could not save window %s to %s\n", argv[1], argv[2]);
    return 1;
  }
  return 0;
}
