pragma Singleton
// The text of a Chinese and English pair for the current message locale:
// `VelnorTexts.tr("重试", "Retry")`. The call reads VelnorTextSource.chinese,
// so a binding that shows its text follows a language switch.
// `VelnorTexts.joined(a, b)`: two parts of what assistive technology reads,
// with ", " between them when both are there.
import QtQml
import Velnor.Account

QtObject {
    function tr(chinese: string, english: string): string {
        return VelnorTextSource.chinese ? chinese : english;
    }
    function joined(first: string, second: string): string {
        return first === "" ? second : second === "" ? first : first + ", " + second;
    }
}
