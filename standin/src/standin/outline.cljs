(ns standin.outline
  "Reads one page file of a Logseq file graph: an outline of `- ` blocks indented with tabs, the
  property lines of each block, its task marker and the references in its text. Pure text work:
  which pages and blocks the names and uuids mean is the graph loader's business."
  (:require [clojure.string :as str]))

;; ---------------------------------------------------------------------------------------------
;; Lines to blocks

(def ^:private bullet-line #"^(\t*)-(?:[ \t](.*))?$")

(defn- strip-indent
  "A continuation line without the indentation Logseq writes before it: the block's tabs, then
  up to two spaces."
  [line depth]
  (let [n (.-length line)
        tabs (loop [i 0] (if (and (< i depth) (< i n) (= "\t" (.charAt line i))) (recur (inc i)) i))
        spaces (loop [i tabs] (if (and (< i (+ tabs 2)) (< i n) (= " " (.charAt line i))) (recur (inc i)) i))]
    (.substring line spaces)))

(defn- raw-blocks
  "The file's blocks in document order as {:depth :lines}. Text before the first bullet is a
  block of its own at depth 0: Logseq writes a page's properties that way."
  [text]
  (let [lines (.split text #"\r?\n")
        n (.-length lines)]
    (loop [i 0, blocks (transient []), current nil]
      (if (= i n)
        (persistent! (cond-> blocks current (conj! current)))
        (let [line (aget lines i)]
          (if-let [m (.exec bullet-line line)]
            (recur (inc i) (cond-> blocks current (conj! current))
                   {:depth (.-length (aget m 1)) :lines [(or (aget m 2) "")]})
            (cond
              current (recur (inc i) blocks (update current :lines conj (strip-indent line (:depth current))))
              (str/blank? line) (recur (inc i) blocks nil)
              :else (recur (inc i) blocks {:depth 0 :lines [line]}))))))))

(defn- with-tree-links
  "Adds :parent (index of the parent block, nil at the top) and :left (index of the previous
  sibling, nil for a first child). A block indented deeper than one level below the block
  before it hangs under that block, as Logseq reads such files."
  [blocks]
  (loop [i 0, stack '(), last-child {}, out (transient [])]
    (if (= i (count blocks))
      (persistent! out)
      (let [{:keys [depth] :as b} (nth blocks i)
            stack (drop-while #(>= (:depth (nth blocks %)) depth) stack)
            parent (first stack)]
        (recur (inc i) (conj stack i) (assoc last-child parent i)
               (conj! out (assoc b :parent parent :left (get last-child parent))))))))

;; ---------------------------------------------------------------------------------------------
;; References in text

(def ^:private one-space (js/RegExp. "^\\s$"))

(defn- whitespace? [ch] (.test one-space ch))

(defn- starts-at? [s i token] (= token (.substr s i (count token))))

(defn- positions
  "The offsets where token occurs in s, overlapping occurrences included."
  [s token]
  (loop [from 0, out (transient [])]
    (let [i (.indexOf s token from)]
      (if (neg? i) (persistent! out) (recur (inc i) (conj! out i))))))

(defn- bracket-pairs
  "The page-reference brackets of one line: a map from the offset of each opening [[ that has a
  partner to [end counts?], end just past its ]]. A pair counts as a reference unless all it
  holds is a nested reference. Openers are taken from the last to the first so that a nested
  pair is known before the pair around it; a lone [ or ], a line end or empty brackets leave an
  opener without partner."
  [line]
  (let [n (.-length line)
        openers (positions line "[[")]
    (reduce
     (fn [pairs o]
       (loop [pos (+ o 2), nested? false, content? false]
         (cond
           (>= pos n) pairs
           (starts-at? line pos "[[") (if-let [[end] (get pairs pos)]
                                        (recur end true content?)
                                        pairs)
           (= "[" (.charAt line pos)) pairs
           (starts-at? line pos "]]") (if (= pos (+ o 2))
                                        pairs
                                        (assoc pairs o [(+ pos 2) (or content? (not nested?))]))
           (= "]" (.charAt line pos)) pairs
           :else (recur (inc pos) nested? (or content? (not (whitespace? (.charAt line pos))))))))
     {} (rseq openers))))

(def ^:private tag-trailing-punctuation #"[.!?:']+$")

(def ^:private simple-ref (js/RegExp. "\\[\\[([^\\[\\]\\n]+)\\]\\]" "g"))

(def ^:private tag-pattern (js/RegExp. "(?:^|\\s)#([^\\s,;#()\\[\\]{}\"]+)" "g"))

(defn- blank-out [line spans]
  (reduce (fn [l [o end]] (str (.substring l 0 o) (.repeat " " (- end o)) (.substring l end))) line spans))

(defn- tags
  "The tags of a line whose references are blanked out: # after white space or at the start,
  running to white space or punctuation that cannot end a name, without a sentence's closing
  punctuation (issue#42 is no tag)."
  [masked]
  (when-not (neg? (.indexOf masked "#"))
    (->> (js/Array.from (.matchAll masked tag-pattern))
         (map #(.replace (aget % 1) tag-trailing-punctuation ""))
         (remove empty?))))

(defn- line-refs
  "Page names referenced on one line: [[name]] (nested ones too), #[[name]] and #tag."
  [line]
  (if (neg? (.indexOf line "[["))
    (tags line)
    (let [simple (js/Array.from (.matchAll line simple-ref))
          ;; Most lines hold only plain [[name]] pairs; the full bracket pairing is for the rest.
          plain? (= (.-length simple) (count (positions line "[[")))
          [names masked] (if plain?
                           [(map #(aget % 1) simple) (.replace line simple-ref #(.repeat " " (count %)))]
                           (let [spans (sort (for [[o [end counts?]] (bracket-pairs line) :when counts?] [o end]))]
                             [(map (fn [[o end]] (.substring line (+ o 2) (- end 2))) spans)
                              (blank-out line spans)]))]
      (->> (concat names (tags masked)) (map str/trim) (remove str/blank?)))))

(def ^:private inline-code (js/RegExp. "`[^`]*`" "g"))

(defn- without-code
  "The lines with code left out: fenced blocks entirely, inline code spans blanked. Logseq
  reads no references inside code."
  [lines]
  (loop [[line & more] lines, fenced? false, out []]
    (cond
      (nil? line) out
      (str/starts-with? (str/triml line) "```") (recur more (not fenced?) out)
      fenced? (recur more true out)
      :else (recur more false (conj out (.replace line inline-code #(.repeat " " (count %))))))))

(def ^:private block-ref #"\(\(([0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12})\)\)")

(defn- text-refs-of-lines [lines block-refs?]
  {:pages (into [] (mapcat line-refs) lines)
   :blocks (if block-refs?
             (vec (for [line lines, [_ uuid] (re-seq block-ref line)] (str/lower-case uuid)))
             [])})

(defn text-refs
  "{:pages [names as written] :blocks [lower-case uuids]} referenced by a text: [[page]] and
  #tag references, ((uuid)) block references, and the targets of {{embed}} macros (which are
  written with the same brackets)."
  [text]
  (if-not (or (str/includes? text "[[") (str/includes? text "#") (str/includes? text "(("))
    {:pages [] :blocks []}
    (text-refs-of-lines (cond-> (str/split-lines text) (str/includes? text "`") without-code)
                        (str/includes? text "(("))))

;; ---------------------------------------------------------------------------------------------
;; Properties

(def ^:private property-line #"^([A-Za-z0-9][A-Za-z0-9_\-?!.*+/]*)::(?:[ \t]+(.*?))?[ \t]*$")

(def ^:private comma-separated
  "Keys whose values Logseq splits at commas into page names."
  #{"alias" "tags"})

(def uuid-pattern #"[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}")

(defn- property-key
  "The key as Logseq stores it: lower case, with - for _."
  [raw]
  (-> raw str/lower-case (str/replace "_" "-")))

(defn- unwrap-name [s]
  (let [s (str/trim s)]
    (str/trim (cond
                (and (str/starts-with? s "[[") (str/ends-with? s "]]")) (subs s 2 (- (count s) 2))
                (str/starts-with? s "#") (subs s 1)
                :else s))))

(defn property-value
  "{:value v :refs [page names]} of one property's text, typed as Logseq 0.10 types it: alias
  and tags split at commas into a set of names; a quoted text stays text; a text holding page
  references or tags becomes the set of their names; a number or true/false becomes that value;
  anything else stays text. Nil for an empty value."
  [key raw]
  (let [raw (str/trim raw)]
    (when (seq raw)
      (let [refs (:pages (text-refs raw))]
        (cond
          (comma-separated key)
          (let [names (->> (str/split raw #",") (map unwrap-name) (remove str/blank?) distinct vec)]
            {:value (set names) :refs names})

          (re-matches #"\".*\"" raw) {:value raw :refs []}
          (seq refs) {:value (set refs) :refs refs}
          (re-matches #"-?\d+(\.\d+)?" raw) {:value (js/parseFloat raw) :refs []}
          (= raw "true") {:value true :refs []}
          (= raw "false") {:value false :refs []}
          :else {:value raw :refs []})))))

(defn- leading-properties
  "The property lines at the head of a block's lines: those right after its first line, or from
  the first line on when that is itself a property line. Returns [[key raw] ...] in order and
  whether every line of the block is a property line."
  [lines]
  (let [lines (if (seq lines) lines [""])
        start (if (re-matches property-line (first lines)) 0 1)
        found (->> (drop start lines)
                   (map #(re-matches property-line %))
                   (take-while some?)
                   (mapv (fn [[_ k v]] [(property-key k) (or v "")])))]
    [found (and (zero? start) (= (count found) (count (remove str/blank? lines))))]))

;; ---------------------------------------------------------------------------------------------
;; Blocks

(def ^:private marker-pattern #"^(TODO|DOING|DONE|LATER|NOW|WAITING|CANCELED)(?:[ \t]|$)")

(defn- typed-properties
  "[key raw parsed] for each property line but id, whose value is not empty."
  [props]
  (into [] (keep (fn [[k raw]] (when (not= k "id") (some->> (property-value k raw) (vector k raw))))) props))

(defn- analyse
  "The facts Logseq derives from one block's text."
  [{:keys [lines depth parent left]}]
  (let [content (str/trimr (str/join "\n" lines))
        first-line (let [i (.indexOf content "\n")] (if (neg? i) content (.substring content 0 i)))
        [props properties-only?] (if (str/includes? content "::")
                                   (leading-properties (str/split-lines content))
                                   [[] false])
        typed (typed-properties props)
        refs (text-refs content)
        properties-only? (and (seq props) properties-only?)]
    {:content content
     :depth depth
     :parent parent
     :left left
     :uuid (some (fn [[k v]] (when (and (= k "id") (re-matches uuid-pattern (str/trim v)))
                               (str/lower-case (str/trim v))))
                 props)
     :marker (when-not properties-only? (second (re-find marker-pattern first-line)))
     :properties (mapv (fn [[k _ parsed]] [k (:value parsed)]) typed)
     :text-values (mapv (fn [[k raw _]] [k (str/trim raw)]) typed)
     :properties-only? properties-only?
     :page-refs (into (:pages refs) (mapcat (fn [[_ _ parsed]] (:refs parsed))) typed)
     :block-refs (:blocks refs)}))

(defn parse-page
  "The blocks of one page file in document order. Each block has :content (its text with its
  property lines, as Logseq keeps it), :depth, :parent and :left (indices into the result, nil at
  the top and for a first child), :uuid (from an id:: property, else nil), :marker, :properties
  and :text-values ([key value] pairs in order; keys as Logseq stores them, without id),
  :page-refs (names as written), :block-refs (uuids) and :pre-block? (the first block when it
  holds nothing but properties: the page's own properties)."
  [text]
  (let [blocks (mapv analyse (with-tree-links (raw-blocks text)))]
    (cond-> blocks
      (and (seq blocks) (:properties-only? (first blocks)) (zero? (:depth (first blocks))))
      (assoc-in [0 :pre-block?] true))))
