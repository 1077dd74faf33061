#pragma once

#include <QDialog>

namespace rudu::window {

// The about box: the program's title and a version line.
class TFormGuanYu : public QDialog
{
    Q_OBJECT

public:
    explicit TFormGuanYu(QWidget* parent = nullptr);
};

} // namespace rudu::window
