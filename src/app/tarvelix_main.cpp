// The desktop program.

#include "shell/main_form.h"

int main() {
    return TarvelixMain();
}
