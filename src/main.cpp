#include <span>

#include "shell/application.hpp"

int main(int argc, char** argv) {
  tessavaron::shell::run(std::span<char*>(argv, static_cast<std::size_t>(argc)));
}
