/*
 * Turns the SlideNotes objects that decks bring along into single note texts. read_slide_notes
 * checks one JSON object against the three-field shape. format_slide_notes joins its non-empty
 * parts, and note_map_json turns a finished map back into a JSON object.
 */
#include "notes/slide_notes.hpp"

namespace tessavaron::notes {
namespace {

constexpr std::string_view FIELDS[] = {"title", "script", "notes"};
constexpr json::RecordReader::Shape SLIDE_NOTES_SHAPE{"SlideNotes", FIELDS};

}  // namespace

std::optional<SlideNotes> read_slide_notes(const json::Json& value) {
  if (!value.is_object()) {
    return std::nullopt;
  }
  auto reader = json::RecordReader::open(value, SLIDE_NOTES_SHAPE);
  if (!reader) {
    return std::nullopt;
  }
  SlideNotes notes;
  auto title = reader->optional_text("title");
  auto script = reader->optional_text("script");
  // A failed read of either field rejects the whole object, not just that field.
  if (!title || !script) {
    return std::nullopt;
  }
  notes.title = std::move(*title);
  notes.script = std::move(*script);
  if (const json::Json* items = reader->optional_value("notes")) {
    if (!items->is_array()) {
      return std::nullopt;
    }
    std::vector<std::string> texts;
    texts.reserve(items->size());
    for (const auto& item : *items) {
      // One item that is not a string rejects the whole object.
      if (!item.is_string()) {
        return std::nullopt;
      }
      texts.push_back(item.get<std::string>());
    }
    notes.notes = std::move(texts);
  }
  return notes;
}

std::optional<std::string> format_slide_notes(const SlideNotes& notes) {
  std::vector<std::string> parts;
  if (notes.title && !notes.title->empty()) {
    parts.push_back("**" + *notes.title + "**");
  }
  if (notes.script && !notes.script->empty()) {
    parts.push_back(*notes.script);
  }
  if (notes.notes && !notes.notes->empty()) {
    std::string bullets;
    for (std::size_t i = 0; i < notes.notes->size(); ++i) {
      if (i > 0) {
        bullets += '\n';
      }
      bullets += "- " + (*notes.notes)[i];
    }
    parts.push_back(std::move(bullets));
  }
  if (parts.empty()) {
    return std::nullopt;
  }
  // A title "Intro" with items ["a", "b"] and no script gives "**Intro**", a blank line, then "-
  // a" and "- b" on two lines.
  std::string text = std::move(parts.front());
  for (std::size_t i = 1; i < parts.size(); ++i) {
    text += "\n\n" + parts[i];
  }
  return text;
}

json::OrderedJson note_map_json(const NoteMap& notes) {
  json::OrderedJson object = json::OrderedJson::object();
  for (const auto& [key, text] : notes) {
    object[key] = text;
  }
  return object;
}

}  // namespace tessavaron::notes
