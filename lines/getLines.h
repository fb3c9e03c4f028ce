// getLines: the contour line store. Reads an Atlas BNA file (open polylines,
// height in the second quoted name field) into parallel point arrays and
// derives the extent, the height levels and the segment table from them.
//
// Calling order: setFile, getLinesFromFile, getNumberPoints_bna,
// analyze_file_content_bna, findBoundaries, the extent getters,
// getNumberLines, getAltiDistance, getNumberParts, set_short_Lines.
#ifndef VELMORA_LINES_GETLINES_H
#define VELMORA_LINES_GETLINES_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <wx/string.h>

#include "lines/ContourPoints.h"

class getLines
{
public:
    // How reading the named file went.
    enum class ReadStatus
    {
        noFile,    // the path was empty: an empty store, nothing to report
        read,      // the file was read (it may still be empty)
        unreadable // the file could not be opened or read; see getReadError()
    };

    getLines();

    void setFile(wxString path);

    // Reads the file named by setFile() up to its first TAB (a NUL byte
    // ends the text as well); nothing after it is read. A file that cannot
    // be read, or one larger than a quarter of the machine's physical
    // memory, leaves the text as it was; getReadStatus() and getReadError()
    // tell why.
    void getLinesFromFile();

    // BNA reader: count records and points and size the arrays, then parse.
    // The count and the parse walk the text alike, so they agree even on
    // malformed text: a header never claims more coordinate lines than
    // follow it, and a line without two numbers x,y gives no point. The
    // parse also sets the starting extent (maxima 0, minima 1e10).
    int32_t getNumberPoints_bna();
    void analyze_file_content_bna();

    // Reader for a comma-separated point list (x, y, height, record,
    // position), one point per line. getNumberPoints() writes the number of
    // lines to standard output and sizes the arrays by it; the parse keeps
    // the lines that hold five numbers.
    void getNumberPoints();
    void analyze_file_content();

    // Takes points read from another format in place of a parsed file;
    // the steps from findBoundaries on then work on them as on BNA points.
    void setPoints(ContourPoints points);

    // The extent as the dialog shows it: minima above 0.1 only, maxima at
    // least 0 (made for positive map coordinates).
    void findBoundaries();
    // The extent of all points, of any sign, into the four arguments;
    // false, leaving them as they were, when there is no point.
    bool getPointExtent(double& xMin, double& yMin, double& xMax, double& yMax) const;
    double getMaxX();
    double getMaxY();
    double getMinX();
    double getMinY();

    // The distinct heights, ascending; returns their number.
    int32_t getNumberLines();
    // Derives the levels again and returns the contour interval: the
    // smallest step between two neighbouring levels, 0 with fewer than two.
    double getAltiDistance();
    int32_t getNumberParts();

    // Writes nSegments rows into six arrays the caller allocated with
    // getNumberParts() entries each; the caller keeps ownership. Never
    // writes more rows than the last getNumberParts() returned.
    void set_short_Lines(int32_t* segHeightIndex, double* segHeight, double* segX1, double* segY1,
                         double* segX2, double* segY2);
    // The same table into six vectors, which it first resizes to the last
    // getNumberParts() rows; whatever they held before is gone.
    void set_short_Lines(std::vector<int32_t>& segHeightIndex, std::vector<double>& segHeight,
                         std::vector<double>& segX1, std::vector<double>& segY1, std::vector<double>& segX2,
                         std::vector<double>& segY2);

    // Outcome of getLinesFromFile; the reason names the path and the
    // system's error text.
    ReadStatus getReadStatus() const { return readStatus; }
    const wxString& getReadError() const { return readError; }

    // Whether the text followed the layout of the last parse; if not, the
    // first line (counted from 1) where it departed and why. Heights and
    // counts beyond the 32-bit range are clamped and reported here.
    bool isLayoutValid() const { return layoutErrorLine == 0; }
    int32_t getLayoutErrorLine() const { return layoutErrorLine; }
    const wxString& getLayoutError() const { return layoutError; }

    // What the last parse read: records (headers) and the points stored.
    int32_t getNumberRecords() const { return nRecords; }
    int32_t getNumberPointsRead() const { return nPoints; }

private:
    wxString fileName;
    int32_t nHeightLevels = 0;
    int32_t nSegments = 0;
    int32_t nPoints = 0;
    int32_t nRecords = 0;
    std::vector<double> pointX;
    std::vector<double> pointY;
    std::vector<double> pointHeight;
    std::vector<int32_t> pointRecord;
    std::vector<int32_t> pointPosition;
    std::vector<double> heightLevels;
    std::string text;
    // The TAB or NUL character at which the text was cut off, if any; the
    // layout check names the line where it stood.
    std::optional<char> textCutBy;
    double maxX = 0.0;
    double maxY = 0.0;
    double minX = 1e10;
    double minY = 1e10;

    ReadStatus readStatus = ReadStatus::noFile;
    wxString readError;
    int32_t layoutErrorLine = 0;
    wxString layoutError;

    void allocatePoints(int32_t count);
    void keepStoredPoints(int32_t stored);
};

#endif
