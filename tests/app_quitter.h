#pragma once
// A quitter that ends the event loop for real, as the game's does, and
// notes the values it was asked to quit with.
#include "platform/Services.h"

#include <QCoreApplication>

#include <vector>

class LoopQuitter : public plat::Quitter {
public:
    std::vector<int> values;
    void quit(int value) override
    {
        values.push_back(value);
        QCoreApplication::exit(value);
    }
};
