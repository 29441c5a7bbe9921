// TForm: the root of a program's control tree, shown by a display back end as one frameless
// window painted entirely by cairo. Closing from inside a handler (even one that pumps messages)
// hides the form and marks it closed; the form is destroyed only once every handler running on
// it has returned.
//
// UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/control.h"
#include "controls/forms/display.h"
#include "controls/forms/event_router.h"

namespace tvl::controls::forms {

class FormSet;

class Form : public Container {
public:
    explicit Form(Display& display);
    ~Form() override;

    Display& display() const { return display_; }
    FormWindow& window() const { return *window_; }
    EventRouter& router() { return router_; }

    void setClientSize(int width, int height);
    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    bool alwaysOnTop() const { return alwaysOnTop_; }
    void setAlwaysOnTop(bool on);
    // Key preview: the form's key handler sees keys before the focused control.
    bool keyPreview() const { return keyPreview_; }
    void setKeyPreview(bool on) { keyPreview_ = on; }
    // The control whose click Escape runs (the form's close handler), or none.
    void setEscapeControl(Control* control) { escapeControl_ = control; }

    void show();
    void hide();
    bool shown() const { return shown_; }
    // Hides, marks closed and destroys the form once no handler of it runs.
    void close();
    bool closed() const { return closed_; }

    // Runs before a key reaches the focused control when keyPreview is on; true eats the key.
    std::function<bool(Form&, Key)> onKeyDown;
    std::function<void(Form&)> onClose;

    // Starts dragging the window with the pointer; refused while maximised or without the left
    // button held.
    bool beginMoveDrag();

    // Paints the whole form (and the focus ring) into `cr`.
    void paintForm(cairo_t* cr);

    // Input from the back end; each call is one handler scope.
    void pointerMotion(int x, int y);
    void pointerLeft();
    void buttonPress(MouseButton button, int x, int y, bool doubleClick);
    void buttonRelease(MouseButton button, int x, int y);
    void keyPress(Key key);

    // Runs `f` as a handler of this form: closing inside it defers the destruction.
    void runHandler(const std::function<void()>& f);

private:
    class Scope;
    friend class FormSet;
    void handlerReturned();

    Display& display_;
    std::unique_ptr<FormWindow> window_;
    EventRouter router_;
    std::string title_;
    bool alwaysOnTop_ = false;
    bool keyPreview_ = false;
    bool shown_ = false;
    bool closed_ = false;
    int handlerDepth_ = 0;
    Control* escapeControl_ = nullptr;
    class FormSet* owner_ = nullptr;
};

// Owns the forms of a program and destroys a closed one once no handler of it runs, from a
// message of its own (never from inside the form's code).
class FormSet : private platform::MessageHandler {
public:
    explicit FormSet(Display& display);
    ~FormSet() override;
    FormSet(const FormSet&) = delete;
    FormSet& operator=(const FormSet&) = delete;

    template <class T = Form, class... Args>
    T& create(Args&&... args) {
        auto form = std::make_unique<T>(display_, std::forward<Args>(args)...);
        T& ref = *form;
        form->owner_ = this;
        forms_.push_back(std::move(form));
        return ref;
    }
    std::size_t size() const { return forms_.size(); }
    // Runs the loop until every form is closed and gone; false on a quit message.
    bool run();

private:
    friend class Form;
    void destroyLater(Form& form);
    std::intptr_t handleMessage(platform::Message& msg) override;

    Display& display_;
    platform::WindowId window_;
    std::vector<std::unique_ptr<Form>> forms_;
};

}  // namespace tvl::controls::forms
