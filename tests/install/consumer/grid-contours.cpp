// grid-contours INPUT OUTPUT CELL_SIZE: grids a contour file over its own
// extent, as an outside program does with Velmora's public header alone.
#include <cstdlib>
#include <iostream>

#include <velmora/Velmora.h>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: grid-contours INPUT OUTPUT CELL_SIZE\n";
        return 2;
    }
    velmora::GridSettings settings;
    settings.input = argv[1];
    settings.output = argv[2];
    settings.cellSize = std::atof(argv[3]);
    const velmora::GridOutcome outcome = velmora::runGridJob(settings);
    if (outcome.status != velmora::Status::ok) {
        std::cerr << outcome.message << '\n';
        return 1;
    }
    std::cout << outcome.layout.columns << " x " << outcome.layout.rows << " nodes, "
              << outcome.counts.withHeight << " with a height\n";
    return 0;
}
