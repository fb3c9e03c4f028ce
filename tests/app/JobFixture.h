// The dialog with the steps of a job as one call each: choosing the files,
// typing the raster and pressing Run, every modal box answered.
#ifndef VELMORA_TESTS_APP_JOBFIXTURE_H
#define VELMORA_TESTS_APP_JOBFIXTURE_H

#include <string>
#include <vector>

#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "DialogFixture.h"
#include "RunSupport.h"

namespace apptest {

// Window ids of the controls a job uses.
enum JobControl
{
    inputButton = 1049,
    resultButton = 1050,
    runButton = 1045,
    inputField = 1047,
    resultField = 1048,
    xMinField = 1006,
    yMinField = 1018,
    xMaxField = 1038,
    yMaxField = 1028,
    widthField = 1040,
    xMinLabel = 1007,
    yMinLabel = 1016,
    xMaxLabel = 1036,
    yMaxLabel = 1026,
    gauge = 1046
};

class JobFixture : public DialogFixture
{
protected:
    wxString text(int id) const { return control<wxTextCtrl>(id)->GetValue(); }
    void type(int id, const wxString& value) { control<wxTextCtrl>(id)->SetValue(value); }
    wxString label(int id) const { return control<wxStaticText>(id)->GetLabel(); }

    // The four extent labels: min x, min y, max x, max y.
    std::vector<wxString> extentLabels() const
    {
        return {label(xMinLabel), label(yMinLabel), label(xMaxLabel), label(yMaxLabel)};
    }

    // Chooses (or cancels, for an empty path) the contour file; `boxes`
    // are the messages the selection is expected to show.
    void chooseInput(const fs::path& path, const std::vector<ExpectMessage>& boxes = {})
    {
        choose(inputButton, fileChoice(path), boxes);
    }

    void chooseInput(const ExpectFileChoice& choice, const std::vector<ExpectMessage>& boxes)
    {
        choose(inputButton, choice, boxes);
    }

    void chooseResult(const fs::path& path) { choose(resultButton, fileChoice(path), {}); }

    void typeRaster(const wxString& xMin, const wxString& yMin, const wxString& xMax, const wxString& yMax,
                    const wxString& width)
    {
        type(xMinField, xMin);
        type(yMinField, yMin);
        type(xMaxField, xMax);
        type(yMaxField, yMax);
        type(widthField, width);
    }

    void run(const std::vector<ExpectMessage>& boxes)
    {
        withBoxes(boxes, [this] { click(*dialog->FindWindow(runButton)); });
    }

private:
    static ExpectFileChoice fileChoice(const fs::path& path)
    {
        return path.empty() ? ExpectFileChoice::cancel() : ExpectFileChoice::confirm(path);
    }

    void choose(int button, const ExpectFileChoice& answer, const std::vector<ExpectMessage>& boxes)
    {
        wxTestingModalHook hook(__FILE__, __LINE__, "choose");
        hook.AddExpectation(answer);
        for (const ExpectMessage& box : boxes)
            hook.AddExpectation(box);
        click(*dialog->FindWindow(button));
        hook.CheckUnmetExpectations();
    }
};

} // namespace apptest

#endif
