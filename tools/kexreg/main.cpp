#include <iostream>
#include <string>
#include <vector>

#include "tools/kexreg/kexreg.h"

int main(int argc, char** argv) {
  return kex::tools::RunKexreg(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
