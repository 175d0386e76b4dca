import { act, render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { createStore, shallowEqual } from "./store";
import { useStore } from "./useStore";

describe("createStore", () => {
  it("tells its listeners of each new value, and of none that is the same", () => {
    const store = createStore(1);
    const told: number[] = [];
    const stop = store.subscribe(() => told.push(store.getState()));
    store.setState(2);
    store.setState(2);
    stop();
    store.setState(3);
    expect(told).toEqual([2]);
  });
});

describe("shallowEqual", () => {
  it.each([
    [{ a: 1, b: "x" }, { a: 1, b: "x" }, true],
    [{ a: 1 }, { a: 1, b: undefined }, false],
    [{ a: [] }, { a: [] }, false],
    [[1, 2], [1, 2], true],
    [[1], { 0: 1 }, false],
    [null, {}, false],
  ])("%j and %j: %s", (a, b, equal) => {
    expect(shallowEqual(a, b)).toBe(equal);
  });
});

describe("useStore", () => {
  it("renders again only when the selected part changes", () => {
    const store = createStore({ shown: "a", other: 0 });
    let renders = 0;
    function Shown() {
      renders++;
      return <span>{useStore(store, (state) => state.shown)}</span>;
    }
    const { container } = render(<Shown />);
    act(() => store.setState({ ...store.getState(), other: 1 }));
    expect(renders).toBe(1);
    act(() => store.setState({ ...store.getState(), shown: "b" }));
    expect(renders).toBe(2);
    expect(container).toHaveTextContent("b");
  });

  it("keeps a selection that is equal by the given test", () => {
    const store = createStore({ a: 1, b: 2, c: 0 });
    let renders = 0;
    function Pair() {
      renders++;
      const { a, b } = useStore(store, (state) => ({ a: state.a, b: state.b }), shallowEqual);
      return <span>{a + b}</span>;
    }
    render(<Pair />);
    act(() => store.setState({ ...store.getState(), c: 5 }));
    expect(renders).toBe(1);
  });
});
