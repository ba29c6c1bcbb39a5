/*
 * Writes the state text plus a line feed through QSaveFile, skipping it when unchanged since the
 * last commit.
 */
#include "common/qtui/state_file.h"

#include <QSaveFile>
#include <QString>

namespace kex::qtui {

void StateFile::Write(QByteArray text) {
  if (text == written_) return;
  QSaveFile out(QString::fromStdString(file_.string()));
  if (!out.open(QIODevice::WriteOnly)) return;
  out.write(text);
  out.write("\n");
  if (out.commit()) written_ = std::move(text);
}

}  // namespace kex::qtui
