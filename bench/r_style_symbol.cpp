// Symbol definition texts and the style macro at growing sizes, to show that each grows with its
// input and no faster.
//
// BM_SymbolText reads a symbol definition of n elements and writes it back: polygons of 12 to 40
// points, circles, texts and symbol references in a seeded mix, as a symbol editor saves them. A
// symbol of the library holds a few dozen elements; 10 and 100 times that are the sizes measured.
//
// BM_Macro runs a style macro on a style set of n line styles held in memory (no file: the set a
// caller opened), one width line and one colour line per style, then a copy and a deletion per
// hundred styles, as a batch edit of a whole set does.
#include "benchhome.h"
#include "r_colour.h"
#include "r_style.h"

#include <cmath>
#include <memory>
#include <random>
#include <string>

namespace {

struct Manager {
    Manager() { new TstyleMan(); }
    ~Manager() { delete styleman; }
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;
};

std::string symbolText(int n) {
    std::mt19937 rng(static_cast<unsigned>(n));
    std::uniform_real_distribution<double> at(-100, 100);
    Tsymbol s;
    s.fname = "made";
    for (int i = 0; i < n; ++i) {
        Telement& e = *s.elements[s.add()];
        switch (i % 4) {
        case 0: {
            e.setproperty("type", "polygon");
            Txyvalues ring;
            const int points = 12 + static_cast<int>(rng() % 29);
            const double cx = at(rng) / 2, cy = at(rng) / 2;
            for (int k = 0; k < points; ++k) {
                const double a = 2 * 3.141592653589793 * k / points, r = 20 + at(rng) / 10;
                ring.push_back({cx + r * std::sin(a), cy + r * std::cos(a)});
            }
            e.xy = {ring};
            e.setproperty("fill colour", std::to_string(rng() % 0xFFFFFF) + ":60");
            break;
        }
        case 1:
            e.setproperty("type", "circle");
            e.setproperty("cx", std::to_string(at(rng)));
            e.setproperty("radius", std::to_string(5 + rng() % 40));
            break;
        case 2:
            e.setproperty("type", "text");
            e.setproperty("text", "T" + std::to_string(i));
            e.setproperty("font height", std::to_string(20 + rng() % 80));
            break;
        default:
            e.setproperty("type", "symbol");
            e.setproperty("symbol", "s" + std::to_string(rng() % 50));
            e.setproperty("multiply", "0.25");
            break;
        }
    }
    return s.getdef();
}

void BM_SymbolText(benchmark::State& state) {
    const Manager own;
    const std::string text = symbolText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Tsymbol s;
        s.setdef(text);
        benchmark::DoNotOptimize(s.getdef());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_SymbolText)->ArgName("elements")->Arg(40)->Arg(400)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_Macro(benchmark::State& state) {
    const Manager own;
    const int n = static_cast<int>(state.range(0));
    TStringList macro;
    for (int i = 0; i < n; ++i) {
        const std::string uid = std::to_string(10001 + i);
        macro.Add(uid + ".line.width=0." + std::to_string(1 + i % 9));
        macro.Add(uid + ".line.colour=" + std::to_string(i * 2654435761u % 0xFFFFFF));
        if (i % 100 == 50) {
            macro.Add(std::to_string(90001 + i) + "=" + uid);
            macro.Add(std::to_string(10001 + i - 50) + "=delete");
        }
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto set = std::make_unique<Tstylesetrec>("");
        for (int i = 0; i < n; ++i) {
            Tstylerec* r = set->append(std::to_string(10001 + i), 2);
            r->a->Add("name=Road " + std::to_string(i));
            r->a->Add("line.width=0.2");
        }
        styleman->styleSetMan->ssr = set.get();
        state.ResumeTiming();
        styleman->styleSetMan->Macro(192, &macro);
        state.PauseTiming();
        styleman->styleSetMan->close();
        set.reset(); // freeing the styles is not the macro's work
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * macro.Count());
}
BENCHMARK(BM_Macro)->ArgName("styles")->Arg(300)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    runWithEnvironment(argc, argv,
                       {{"r_colour", r_colour_initialization, r_colour_finalization},
                        {"r_style", r_style_initialization, r_style_finalization}});
    return 0;
}
