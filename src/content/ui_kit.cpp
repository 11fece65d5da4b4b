/*
 * Creates screen widgets by one pattern: a named object under a parent, a widget component on it,
 * then its rectangle and look. The builders return references, so callers can go on adjusting the
 * result, for instance its colour.
 */
#include "content/ui_kit.h"

namespace content::ui {

mir::Object& panel(mir::Engine& engine, const std::string& name, mir::Object* parent,
                   const mir::ScreenRect& rect, mir::Colour colour) {
  mir::Object& o = engine.createObject(name, parent);
  mir::Image& backdrop = o.add<mir::Image>();
  backdrop.setRect(rect);
  backdrop.setColour(colour);
  backdrop.setBlocksPointer(true);  // what lies under an open panel is out of reach
  o.add<PanelMark>();
  return o;
}

mir::Object& modalPanel(mir::Engine& engine, const std::string& name, mir::Object* parent,
                        const mir::ScreenRect& rect, mir::Colour colour) {
  mir::Object& o = panel(engine, name, parent, rect, colour);
  // panel() has just added the image, so the pointer is not null here.
  o.get<mir::Image>()->setModal(true);
  return o;
}

mir::Image& icon(mir::Engine& engine, const std::string& name, mir::Object* parent,
                 const std::string& picture, const mir::ScreenRect& rect) {
  mir::Image& image = engine.createObject(name, parent).add<mir::Image>();
  image.setPicture(picture);
  image.setRect(rect);
  return image;
}

mir::Text& label(mir::Engine& engine, const std::string& name, mir::Object* parent,
                 const std::string& text, int fontSize, const mir::ScreenRect& rect) {
  mir::Object& o = engine.createObject(name, parent);
  mir::Text& t = o.add<mir::Text>(text);
  t.setFontSize(fontSize);
  t.setRect(rect);
  return t;
}

ButtonParts button(mir::Engine& engine, const std::string& name, mir::Object* parent,
                   const std::string& caption, const mir::ScreenRect& rect,
                   std::function<void()> onClick, int fontSize) {
  mir::Object& o = engine.createObject(name, parent);
  mir::Button& b = o.add<mir::Button>();
  b.setRect(rect);
  // An empty function is not added, since calling one on a click would throw
  // std::bad_function_call.
  if (onClick) b.onClick().add(std::move(onClick));
  // Every caption has the same object name, so it can be told apart only through its button.
  // Unlike label(), this sets no rectangle on the text.
  mir::Object& captionObject = engine.createObject("Label", &o);
  mir::Text& t = captionObject.add<mir::Text>(caption);
  t.setFontSize(fontSize);
  return {b, t};
}

}  // namespace content::ui
