/*
 * Lists the families Qt's font database reports for Japanese, or none while no GUI application
 * object exists.
 */
#include "platform/window/font_families.h"

#include <QFontDatabase>
#include <QGuiApplication>

std::vector<std::string> FontFamiliesJapanese() {
  std::vector<std::string> names;
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return names;
  for (const QString& family : QFontDatabase::families(QFontDatabase::Japanese)) names.push_back(family.toStdString());
  return names;
}
