#include "platform/icons.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QHash>
#include <QPixmap>
#include <QRegularExpression>
#include <QTextStream>

static void InitQuillmereResources() { Q_INIT_RESOURCE(quillmere); }

namespace platform {
namespace {

struct IconEntry {
  QString theme;
  QString own;
};

const QHash<QString, IconEntry>& Table() {
  static QHash<QString, IconEntry> table = [] {
    InitResources();
    QHash<QString, IconEntry> t;
    QFile f(":/icons.txt");
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return t;
    QTextStream in(&f);
    while (!in.atEnd()) {
      QString line = in.readLine().trimmed();
      if (line.isEmpty() || line.startsWith('#')) continue;
      QStringList cols = line.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
      if (cols.size() < 3) continue;
      t.insert(cols[0], {cols[1] == "-" ? QString() : cols[1], cols[2] == "-" ? QString() : cols[2]});
    }
    return t;
  }();
  return table;
}

// Theme icons come in whatever sizes the theme ships; a ribbon needs every picture of one
// size to fill exactly that size, so captions line up.
QIcon Normalised(const QIcon& source) {
  QIcon out;
  for (int size : {16, 20, 22, 24, 32, 48}) {
    QPixmap pm = source.pixmap(size, size);
    if (pm.isNull()) continue;
    if (pm.width() != size || pm.height() != size)
      pm = pm.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    out.addPixmap(pm);
  }
  return out;
}

}  // namespace

void InitResources() {
  static bool done = false;
  if (done) return;
  done = true;
  InitQuillmereResources();
  // Some platform plugins (offscreen) search no system folder for themes.
  QStringList paths = QIcon::themeSearchPaths();
  for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
    QString dir = data + "/icons";
    if (!paths.contains(dir) && QFileInfo(dir).isDir()) paths.append(dir);
  }
  QIcon::setThemeSearchPaths(paths);
  // Without a desktop session Qt knows no theme (or only the bare "hicolor" one).
  if (QIcon::themeName().isEmpty() || QIcon::themeName() == "hicolor") QIcon::setThemeName("Adwaita");
}

bool HasIconKey(const std::string& key) { return Table().contains(QString::fromStdString(key)); }

QIcon ResourceIcon(const std::string& key) {
  if (key.empty()) return {};
  static QHash<QString, QIcon> cache;
  QString k = QString::fromStdString(key);
  if (auto it = cache.find(k); it != cache.end()) return *it;
  QIcon icon;
  auto it = Table().find(k);
  if (it != Table().end()) {
    if (!it->theme.isEmpty() && QIcon::hasThemeIcon(it->theme)) icon = Normalised(QIcon::fromTheme(it->theme));
    if (icon.isNull() && !it->own.isEmpty()) icon = QIcon(it->own);
  }
  cache.insert(k, icon);
  return icon;
}

}  // namespace platform
