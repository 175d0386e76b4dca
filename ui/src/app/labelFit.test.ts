import { labelledFit, nextLabelFit, type LabelFit } from "./labelFit";

const compact = (labelledWidth: number, labels = "a"): LabelFit => ({ compact: true, labelledWidth, labels });

test.each<[string, LabelFit, string, number, number, LabelFit]>([
  ["labels that fit stay", labelledFit("a"), "a", 240, 240, labelledFit("a")],
  ["labels that overflow give icons, remembering their width", labelledFit("a"), "a", 240, 309, compact(309)],
  ["icons stay while the row is narrower than the labels need", compact(309), "a", 308, 176, compact(309)],
  ["icons give way to labels once the row is wide enough", compact(309), "a", 309, 176, { ...compact(309), compact: false }],
  ["other labels are measured again, with labels", compact(309), "b", 240, 176, labelledFit("b")],
])("%s", (_, fit, labels, available, needed, next) => {
  expect(nextLabelFit(fit, labels, { available, needed })).toEqual(next);
});

test("an unchanged fit is the same object", () => {
  const fit = compact(309);
  expect(nextLabelFit(fit, "a", { available: 200, needed: 176 })).toBe(fit);
});
