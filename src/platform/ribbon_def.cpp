/*
 * Turns ribbon XML into a RibbonDefinition tree and answers lookups on it. LoadRibbonDefinition
 * reads the bytes, ParseRibbonDefinition hands them to a one-use Parser, and Run walks the
 * document forward once, calling ReadChildren for each nested list of elements. The first failure
 * ends the walk with nullopt, so callers get no partial definition. Lookups go through
 * AllElements, which hands out pointers into the definition itself.
 */
#include "platform/ribbon_def.h"

#include <QFile>
#include <QXmlStreamReader>
#include <functional>

namespace platform {
namespace {

using Kind = RibbonElement::Kind;

// Tags match exactly, case included. nullopt makes ReadChildren reject the whole definition, so a
// new element tag has to be added here first.
std::optional<Kind> KindOfTag(QStringView tag) {
  if (tag == u"button") return Kind::Button;
  if (tag == u"check") return Kind::CheckBox;
  if (tag == u"font") return Kind::FontBox;
  if (tag == u"combo") return Kind::ComboBox;
  if (tag == u"color") return Kind::ColorButton;
  if (tag == u"edit") return Kind::EditBox;
  if (tag == u"separator") return Kind::Separator;
  if (tag == u"group") return Kind::Group;
  if (tag == u"item") return Kind::MenuItem;
  return std::nullopt;
}

std::string Attr(const QXmlStreamAttributes& a, const char* name) {
  return a.value(QLatin1String(name)).toString().toStdString();
}

class Parser {
 public:
  explicit Parser(const QByteArray& xml) : r_(xml) {}

  std::optional<RibbonDefinition> Run(std::string* error) {
    RibbonDefinition def;
    if (!r_.readNextStartElement() || r_.name() != u"ribbon") return Fail(error, "the root element is not <ribbon>");
    const auto a = r_.attributes();
    // The first three flags stay on unless the value is exactly "false", while print preview stays
    // off unless it is exactly "true". A missing or misspelt value therefore gives the default.
    def.tooltips = a.value("tooltips") != u"false";
    def.tooltipDescriptions = a.value("descriptions") != u"false";
    def.keyTips = a.value("keytips") != u"false";
    def.printPreview = a.value("printpreview") == u"true";
    while (r_.readNextStartElement()) {
      if (r_.name() == u"application") {
        def.applicationButton.image = Attr(r_.attributes(), "image");
        def.applicationButton.caption = Attr(r_.attributes(), "caption");
        def.applicationButton.tooltip = Attr(r_.attributes(), "tip");
        if (!ReadChildren(def.applicationButton.items)) return Fail(error, message_);
      } else if (r_.name() == u"category") {
        RibbonCategory cat;
        cat.name = Attr(r_.attributes(), "name");
        cat.smallImages = Attr(r_.attributes(), "small");
        cat.largeImages = Attr(r_.attributes(), "large");
        // Ends at the category's end tag, but also on malformed XML, since readNextStartElement
        // returns false for both. The hasError check after the outer loop tells them apart.
        while (r_.readNextStartElement()) {
          if (r_.name() != u"panel") return Fail(error, "a category holds only panels");
          RibbonPanel panel;
          panel.name = Attr(r_.attributes(), "name");
          panel.image = Attr(r_.attributes(), "image");
          if (!ReadChildren(panel.elements)) return Fail(error, message_);
          cat.panels.push_back(std::move(panel));
        }
        def.categories.push_back(std::move(cat));
      } else {
        return Fail(error, "unknown element <" + r_.name().toString().toStdString() + ">");
      }
    }
    if (r_.hasError()) return Fail(error, r_.errorString().toStdString());
    return def;
  }

 private:
  std::optional<RibbonDefinition> Fail(std::string* error, const std::string& why) {
    if (error) {
      *error = why;
      // The reader's line is added only for XML errors; the unknown-element message from
      // ReadChildren already carries its own.
      if (r_.hasError()) *error += " (line " + std::to_string(r_.lineNumber()) + ")";
    }
    return std::nullopt;
  }

  // Reads the child elements of the current element up to its end tag.
  bool ReadChildren(std::vector<RibbonElement>& out) {
    while (r_.readNextStartElement()) {
      auto kind = KindOfTag(r_.name());
      if (!kind) {
        message_ = "unknown element <" + r_.name().toString().toStdString() + "> at line " +
                   std::to_string(r_.lineNumber());
        return false;
      }
      RibbonElement e;
      e.kind = *kind;
      const auto a = r_.attributes();
      // A missing or non-numeric id becomes 0, which Collect and IsSplit take as "no command".
      e.id = a.value("id").toUInt();
      e.name = Attr(a, "name");
      e.caption = Attr(a, "caption");
      e.image = Attr(a, "image");
      e.tooltip = Attr(a, "tip");
      e.description = Attr(a, "desc");
      e.large = a.value("size") == u"large";
      e.radio = a.value("kind") == u"radio";
      e.gallery = a.value("kind") == u"gallery";
      e.width = a.value("width").toInt();
      e.text = Attr(a, "text");
      e.color = Attr(a, "color");
      // Without the attribute there are no options, whereas items="" gives one empty option. Empty
      // parts are kept, so "a;;b" gives three options, the second one empty.
      if (a.hasAttribute("items"))
        for (const QString& opt : a.value("items").toString().split(';', Qt::KeepEmptyParts))
          e.options.push_back(opt.toStdString());
      // Needed even for elements without children: it consumes the element's end tag. Otherwise
      // the next readNextStartElement would meet that tag and end this loop before the siblings
      // were read. The attributes are taken before this call because it moves the reader on.
      if (!ReadChildren(e.items)) return false;
      out.push_back(std::move(e));
    }
    return !r_.hasError();
  }

  QXmlStreamReader r_;
  std::string message_;
};

// Parents come before their children. An element with id 0, such as a plain group, is left out but
// its items are still visited.
void Collect(const std::vector<RibbonElement>& list, std::vector<const RibbonElement*>& out) {
  for (const RibbonElement& e : list) {
    if (e.id != 0) out.push_back(&e);
    Collect(e.items, out);
  }
}

}  // namespace

// The pointers hold only while the definition lives and its vectors are unchanged. The application
// button itself is not listed, only its items, and they come first.
std::vector<const RibbonElement*> RibbonDefinition::AllElements() const {
  std::vector<const RibbonElement*> out;
  Collect(applicationButton.items, out);
  for (const RibbonCategory& c : categories)
    for (const RibbonPanel& p : c.panels) Collect(p.elements, out);
  return out;
}

// Builds the full list on each call, so keep it out of tight loops. For a repeated id the
// application menu wins over the panels, and id 0 finds nothing.
const RibbonElement* RibbonDefinition::Find(unsigned id) const {
  for (const RibbonElement* e : AllElements())
    if (e->id == id) return e;
  return nullptr;
}

std::optional<RibbonDefinition> ParseRibbonDefinition(const QByteArray& xml, std::string* error) {
  return Parser(xml).Run(error);
}

std::optional<RibbonDefinition> LoadRibbonDefinition(const QString& path, std::string* error) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    if (error) *error = "cannot open " + path.toStdString();
    return std::nullopt;
  }
  return ParseRibbonDefinition(f.readAll(), error);
}

}  // namespace platform
