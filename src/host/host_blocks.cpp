/*
 * Stores the four host block pointers that every field accessor reads through.
 */
#include "host/host_blocks.h"

namespace veltra::host {

void SetBlockBases(std::byte* engine, std::byte* setup, std::byte* planner, std::byte* view) {
  BlockBases::bases_ = {engine, setup, planner, view};
}

}  // namespace veltra::host
