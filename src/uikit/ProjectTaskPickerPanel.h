#pragma once

#include "Assignment.h"
#include "ProjectTaskPickerOptions.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;

namespace tallyfern {

// The results panel of the project-and-task picker: a search field over the matching options, or
// "No matching …" when none match. Its rows are painted as they scroll into view; the row under
// the pointer and the marked rows are tinted. A click on a row picks it; Return in the search
// field does nothing, and neither reaches the window's own keys; Tab keeps the focus in the
// panel. The panel shows what it is given and reports edits and picks; the picker decides.
class ProjectTaskPickerPanel : public QWidget {
    Q_OBJECT

public:
    using Field = ProjectTaskPickerOptions::Field;

    struct Row {
        Assignment option;
        bool selected = false;
        friend bool operator==(const Row&, const Row&) = default;
    };

    static constexpr int panelWidth = 354;
    static constexpr int padding = 10;
    static constexpr int spacing = 8;
    static constexpr int listHeight = 142;
    static constexpr int cornerRadius = 10;

    explicit ProjectTaskPickerPanel(QWidget* parent = nullptr);
    ~ProjectTaskPickerPanel() override;

    // Shows `field`'s panel with `query` in the search field and `rows` listed. Giving the same
    // again changes nothing: the list keeps its scroll position and the field its cursor.
    void render(Field field, const QString& query, std::vector<Row> rows);

    QLineEdit* searchField() const { return m_search; }
    QListView* optionList() const;
    // The key of the row under the pointer ("project:…" or "task:…").
    const std::optional<QString>& hoveredOptionID() const;
    // Where row `row` lies in the panel; empty when it is not listed or scrolled out of view.
    QRect optionRect(int row) const;

signals:
    // The user changed the search text.
    void queryEdited(const QString& query);
    // The user clicked the row of `option`.
    void optionClicked(const Assignment& option);

protected:
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class OptionModel;
    class OptionList;

    QLineEdit* m_search = nullptr;
    QStackedWidget* m_listArea = nullptr;
    OptionList* m_list = nullptr;
    OptionModel* m_model = nullptr;
    QLabel* m_noMatch = nullptr;
    std::optional<Field> m_field;
};

} // namespace tallyfern
