// make_foreign_mdb ACCESS_FIXTURES OUT_FOLDER: writes the foreign databases
// of ForeignDatabase.h as indexed-inr.mdb and keyed-extras.mdb, for the
// tests that hand them to mdbtools and mdb-reader.
#include <iostream>

#include "tests/support/ForeignDatabase.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_foreign_mdb ACCESS_FIXTURES OUT_FOLDER\n";
    return 2;
  }
  const std::string out = argv[2];
  for (auto [name, make] : {std::pair{"indexed-inr.mdb", &testfiles::makeIndexedRecipients},
                            std::pair{"keyed-extras.mdb", &testfiles::makeKeyedWithExtras}}) {
    if (std::string e = make(out + "/" + name, argv[1]); !e.empty()) {
      std::cerr << "make_foreign_mdb: " << name << ": " << e << "\n";
      return 2;
    }
  }
  return 0;
}
