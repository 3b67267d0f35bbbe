#include "platform/icons.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QTextStream>
#include <memory>
#include <optional>
#include <utility>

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

// A theme icon made ready for the ribbon only when it is first drawn or measured: reading and
// scaling its six sizes is most of what the icons cost, and the start shows a few of the
// hundreds it names (the other ribbon tabs, the menus and the panes not open wait). The icon
// it then stands for is the one Normalised makes (or the program's own picture where that is
// empty), so every answer is that icon's.
class ReadyWhenDrawnEngine : public QIconEngine {
 public:
  ReadyWhenDrawnEngine(QString theme, QString own) : m_icon(std::make_shared<Icon>(Icon{std::move(theme), std::move(own)})) {}

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    // At the device pixel ratio the caller asked for: a scaled request arrives here scaled.
    return Ready().pixmap(size, 1.0, mode, state);
  }
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    Ready().paint(painter, rect, Qt::AlignCenter, mode, state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Ready().actualSize(size, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override { return Ready().availableSizes(mode, state); }
  // Asked of every button's icon as its size is measured: answered by the theme, which has
  // the icon, until the icon is made (its pictures then fail to load only where the theme's
  // files are broken).
  bool isNull() override {
    if (m_icon->ready) return m_icon->ready->isNull();
    return QIcon::fromTheme(m_icon->theme).isNull() && m_icon->own.isEmpty();
  }
  QString key() const override { return QStringLiteral("QuillmereReadyWhenDrawn"); }
  QIconEngine* clone() const override { return new ReadyWhenDrawnEngine(*this); }

 private:
  struct Icon {
    QString theme;
    QString own;
    std::optional<QIcon> ready = std::nullopt;
  };
  const QIcon& Ready() {
    Icon& i = *m_icon;
    if (!i.ready) {
      i.ready = Normalised(QIcon::fromTheme(i.theme));
      if (i.ready->isNull() && !i.own.isEmpty()) i.ready = QIcon(i.own);
    }
    return *i.ready;
  }
  std::shared_ptr<Icon> m_icon;  // shared by the copies QIcon makes
};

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
    if (!it->theme.isEmpty() && QIcon::hasThemeIcon(it->theme))
      icon = QIcon(new ReadyWhenDrawnEngine(it->theme, it->own));
    else if (!it->own.isEmpty())
      icon = QIcon(it->own);
  }
  cache.insert(k, icon);
  return icon;
}

}  // namespace platform
