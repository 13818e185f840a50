#pragma once
// What the shell asks of the invoices, payments and rates subsystem. Until it installs its own object
// the default rates editor does not open.

class TMoneyNeighbour {
public:
    virtual ~TMoneyNeighbour() = default;
    // The editor of default lesson durations, discounts and rates.
    virtual void EditDefaults(int /*mode*/) {}
};

TMoneyNeighbour& MoneyNeighbour();
void InstallMoneyNeighbour(TMoneyNeighbour* neighbour);
