// A point of comparison for the runner's start: a C++ program that prints
// one line and links nothing of the project's, only the C++ library as the
// runner does.
#include <iostream>

int main() {
    std::cout << "ostrel-speedtest-cli 0.0.0" << std::endl;
    return 0;
}
