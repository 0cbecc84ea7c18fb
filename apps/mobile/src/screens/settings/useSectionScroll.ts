import { useCallback, useEffect, useRef } from "react";
import type { LayoutEvent, ScrollViewHandle } from "react-native-web";

export interface SectionScroll<S extends string> {
  readonly scrollRef: { current: ScrollViewHandle | null };
  /** The layout handler of a section that can be a target. */
  onSectionLayout(section: S): (event: LayoutEvent) => void;
  /** The scroll view's content size handler. */
  onContentSizeChange(width: number, height: number): void;
}

/**
 * Scrolls once to `target` (minus `offset`, never below 0) when its position is known and the content
 * is taller than it; each new `navigation` key arms it again.
 */
export function useSectionScroll<S extends string>(
  target: S | null,
  offset: number,
  navigation: string,
): SectionScroll<S> {
  const scrollRef = useRef<ScrollViewHandle | null>(null);
  const positions = useRef(new Map<S, number>());
  const contentHeight = useRef(0);
  const armed = useRef<S | null>(null);

  const attempt = useCallback(() => {
    const section = armed.current;
    if (section === null) return;
    const y = positions.current.get(section);
    if (y === undefined || contentHeight.current <= y) return;
    armed.current = null;
    scrollRef.current?.scrollTo({ y: Math.max(0, y - offset), animated: false });
  }, [offset]);

  useEffect(() => {
    armed.current = target;
    attempt();
  }, [target, navigation, attempt]);

  return {
    scrollRef,
    onSectionLayout: (section) => (event) => {
      positions.current.set(section, event.nativeEvent.layout.y);
      attempt();
    },
    onContentSizeChange: (_width, height) => {
      contentHeight.current = height;
      attempt();
    },
  };
}
