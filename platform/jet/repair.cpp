// Saving what can still be read of a damaged database into a new one, the
// way Access users know as "Compact and Repair": every row of every user
// table that lies on a readable page is written, in its order, to a new
// file built by the engine itself, so the new file is sound by construction.
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>

#include "platform/jet/data_page.h"
#include "platform/jet/database_internal.h"
#include "platform/jet/format.h"
#include "platform/jet/row.h"

namespace jet {

using namespace format;

namespace {

std::string pageName(uint32_t page) { return "page " + std::to_string(page); }

}  // namespace

Result<RepairReport> Database::repair(const std::string& damaged, const std::string& password,
                                      const std::string& out) {
  if (::access(out.c_str(), F_OK) == 0) return Status::InvalidArgument(out + " already exists");
  JET_ASSIGN_OR_RETURN(std::unique_ptr<Database> source, openFile(damaged, password, {.readOnly = true}));
  RepairReport report;
  std::vector<SalvagedTable> tables;
  JET_RETURN_IF_ERROR(source->salvage(report, tables));
  // A file without one table left (one cut to its first pages) would be
  // "repaired" into an empty database.
  if (tables.empty())
    return Status::Corruption(damaged + " holds no table that could still be read; nothing was saved" +
                              (report.problems.empty() ? "" : " (" + report.problems.front() + ")"));

  // The new file, written by the engine like any other, under a name of
  // its own until it is whole: a sound but emptier file under the name
  // asked for would pass for the repaired one.  One left by a repair that
  // was killed is of no use.
  const std::string building = out + ".repairing";
  ::unlink(building.c_str());
  std::vector<TableSpec> specs;
  for (const SalvagedTable& t : tables) specs.push_back(t.spec);
  JET_RETURN_IF_ERROR(Database::create(building, password, specs));
  auto fail = [&](Status s) {
    ::unlink(building.c_str());
    return s;
  };
  {
    auto target = Database::open(building, password);
    if (!target.ok()) return fail(target.status());
    for (size_t i = 0; i < tables.size(); ++i) {
      Database& db = **target;
      Status s = db.begin();
      for (size_t r = 0; s.ok() && r < tables[i].rows.size(); ++r)
        s = db.append(tables[i].spec.name, tables[i].rows[r]).status();
      if (s.ok()) s = db.commit();
      else db.rollback();
      if (!s.ok()) return fail(s);
      report.tables[i].saved = tables[i].rows.size();
    }
  }
  JET_RETURN_IF_ERROR(publish(building, out, *Env::posix()));
  return report;
}

Status Database::salvage(RepairReport& report, std::vector<SalvagedTable>& found) {
  {
    JET_RETURN_IF_ERROR(pager_->beginRead());
    struct EndRead {
      Pager& p;
      ~EndRead() { p.endRead(); }
    } endRead{*pager_};
    const uint32_t pageCount = pager_->pageCount();

    // Every data page by the table that marks it as its own, and every
    // definition page that continues another.
    std::map<uint32_t, std::vector<uint32_t>> byOwner;
    std::set<uint32_t> continuations, definitions;
    for (uint32_t n = 0; n < pageCount; ++n) {
      const uint8_t* p = pager_->page(n);
      if (!p) continue;
      if (p[0] == kPageData) byOwner[get32(p + kDataOwnerOffset)].push_back(n);
      if (p[0] == kPageTableDef) {
        definitions.insert(n);
        if (uint32_t next = get32(p + kTdefNextPageOffset)) continuations.insert(next);
      }
    }

    // A table's pages: those its usage map names and those that name it.
    auto pagesOf = [&](const TableDef& t, std::vector<std::string>& lost) {
      std::set<uint32_t> pages(byOwner[t.tdefPage].begin(), byOwner[t.tdefPage].end());
      size_t beyond = 0;
      auto mapped = readUsageMap(t.ownedMap, nullptr, &beyond);
      if (beyond > 0)
        lost.push_back(std::to_string(beyond) + " of its pages lay past the end of the file, which was cut short");
      if (!mapped.ok()) {
        lost.push_back("its usage map could not be read (" + mapped.status().message() +
                       "); its pages were found by their owner mark");
      } else {
        for (uint32_t n : *mapped) {
          const uint8_t* p = pager_->page(n);
          if (p[0] == kPageData && get32(p + kDataOwnerOffset) == t.tdefPage) continue;
          if (p[0] == kPageData && get32(p + kDataOwnerOffset) == kLongValueOwner) continue;
          lost.push_back(pageName(n) + " in its usage map is no longer one of its data pages; rows on it are lost");
        }
      }
      return std::vector<uint32_t>(pages.begin(), pages.end());
    };

    // Every row that reads, in storage order.
    auto readRows = [&](const TableDef& t, const std::vector<uint32_t>& pages, std::vector<std::vector<Value>>& rows,
                        std::vector<std::string>& lost) {
      std::vector<Field> fields;
      for (uint32_t n : pages) {
        const uint8_t* p = pager_->page(n);
        const uint16_t count = page::rowCount(p);
        for (unsigned i = 0; i < count && i < kMaxRowsPerPage; ++i) {
          const std::string where = "a row in slot " + std::to_string(i) + " of " + pageName(n);
          page::SlotInfo s;
          if (!page::slot(p, i, s)) {
            lost.push_back(where + ": its bounds are impossible");
            continue;
          }
          if (s.deleted() || s.pointer()) continue;
          const uint8_t* row = p + s.start;
          // Zeroed or torn bytes crack into a row of nulls; a row always
          // counts its columns.
          const uint16_t columns = s.length >= 2 ? get16(row) : 0;
          if (columns == 0 || columns > std::max<size_t>(t.maxColumns, t.columns.size())) {
            lost.push_back(where + ": it is not a row of this table");
            continue;
          }
          Status cracked = crackRow(t, row, s.length, fields);
          if (!cracked.ok()) {
            lost.push_back(where + ": " + cracked.message());
            continue;
          }
          std::vector<Value> values(t.columns.size());
          for (size_t k = 0; k < t.columns.size(); ++k) {
            auto v = decodeValue(t.columns[k], fields[k]);
            if (v.ok()) values[k] = std::move(v).value();
            else lost.push_back(where + ": its " + t.columns[k].name + " could not be read (" + v.status().message() + ")");
          }
          rows.push_back(std::move(values));
        }
      }
    };

    auto save = [&](const std::string& name, uint32_t tdefPage) {
      RepairReport::Table table{name, 0, {}};
      auto def = readTableDef(tdefPage);
      if (def.ok()) {
        if (auto problems = tableDefProblems(*def); !problems.empty())
          def = Status::Corruption("its definition is damaged: " + problems.front());
      }
      if (!def.ok()) {
        report.problems.push_back("table " + name + ": " + def.status().message() + "; none of its rows were saved");
        return;
      }
      def->name = name;
      SalvagedTable f{{name, {}}, {}};
      for (const Column& c : def->columns)
        f.spec.columns.push_back(ColumnSpec{c.name, c.type,
                                            uint16_t(c.type == ColumnType::kText     ? c.length / 2
                                                     : c.type == ColumnType::kBinary ? c.length
                                                                                     : 0),
                                            c.autoNumber()});
      readRows(*def, pagesOf(*def, table.lost), f.rows, table.lost);
      // Rows on pages that are gone leave nothing to report one by one:
      // their number is what the definition counts and the pages lack.
      if (f.rows.size() < def->rowCount)
        table.lost.push_back(std::to_string(def->rowCount - f.rows.size()) + " of its " +
                             std::to_string(def->rowCount) + " rows could not be saved");
      found.push_back(std::move(f));
      report.tables.push_back(std::move(table));
    };

    // The catalogue, entry by entry: an entry that does not read is lost,
    // not the whole catalogue.
    std::vector<CatalogEntry> entries;
    auto sys = readTableDef(kCatalogPage);
    if (!sys.ok()) {
      report.problems.push_back("the catalogue's definition: " + sys.status().message());
    } else {
      const int id = sys->find("Id"), name = sys->find("Name"), type = sys->find("Type"), flags = sys->find("Flags");
      if (id < 0 || name < 0 || type < 0 || flags < 0) {
        report.problems.push_back("the catalogue lacks one of its columns Id, Name, Type, Flags");
      } else {
        std::vector<std::string> lost;
        std::vector<std::vector<Value>> rows;
        readRows(*sys, pagesOf(*sys, lost), rows, lost);
        for (const std::string& l : lost) report.problems.push_back("the catalogue: " + l);
        for (const auto& v : rows)
          entries.push_back(CatalogEntry{v[size_t(name)].s, uint32_t(v[size_t(id)].i) & 0x00FFFFFF,
                                         int(v[size_t(type)].i) & 0x7F, uint32_t(v[size_t(flags)].i)});
      }
    }

    std::set<uint32_t> claimed{kCatalogPage};
    for (const CatalogEntry& e : entries)
      if (e.type == 1) claimed.insert(e.tdefPage);
    std::vector<std::string> unresolved;
    std::set<std::string> seen;
    for (const CatalogEntry& e : entries) {
      if (e.type != 1 || (e.flags & detail::kSystemFlags) || !seen.insert(e.name).second) continue;
      if (!definitions.count(e.tdefPage)) {
        unresolved.push_back(e.name);
        continue;
      }
      save(e.name, e.tdefPage);
    }
    // Definitions no entry leads to: a user table whose entry was damaged.
    std::vector<uint32_t> orphans;
    for (uint32_t d : definitions) {
      if (claimed.count(d) || continuations.count(d)) continue;
      auto def = readTableDef(d);
      if (def.ok() && def->tableType == kTableTypeUser) orphans.push_back(d);
    }
    if (unresolved.size() == 1 && orphans.size() == 1) {
      report.problems.push_back("the catalogue entry of table " + unresolved[0] +
                                " is damaged; its definition was found on " + pageName(orphans[0]));
      save(unresolved[0], orphans[0]);
    } else {
      for (const std::string& n : unresolved)
        report.problems.push_back("the catalogue entry of table " + n + " is damaged; none of its rows were saved");
      for (uint32_t d : orphans) {
        const std::string n = "recovered_" + std::to_string(d);
        report.problems.push_back("a table without a catalogue entry was saved as " + n);
        save(n, d);
      }
    }
  }

  return Status::Ok();
}

}  // namespace jet
