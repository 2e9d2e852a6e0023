#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TWyborBazy;
}

namespace tav {

// The first start's question: the program's own database on this computer
// or a server in the network (then the settings window follows).
class TWyborBazy : public QDialog {
    Q_OBJECT
public:
    enum class Choice { Local, Network, Quit };

    explicit TWyborBazy(QWidget* owner = nullptr);
    ~TWyborBazy() override;

    void ButtonLocalClick();
    void ButtonNetworkClick();
    void ButtonQuitClick();

    Choice choice() const { return choice_; }
    bool demo() const;
    Ui::TWyborBazy* form() const { return ui_.get(); }

private:
    std::unique_ptr<Ui::TWyborBazy> ui_;
    // Closing the window by its frame leaves the program nothing to work on.
    Choice choice_ = Choice::Quit;
};

extern TWyborBazy* WyborBazy;

} // namespace tav
