(ns standin.convert
  "Writes ClojureScript values as the JSON that Logseq 0.10's plugin API sends: keywords become
  their names without namespace, uuids become strings, sets and lists become arrays. Query
  results keep the attribute spelling (original-name, journal-day); editor answers use camel
  case (originalName, journalDay)."
  (:require [clojure.string :as str]))

(defn camel-case
  "original-name → originalName, pre-block? → preBlock?; keys without a dash stay."
  [s]
  (let [[head & more] (str/split s #"-")]
    (apply str head (map #(str (str/upper-case (subs % 0 1)) (subs % 1)) (remove empty? more)))))

(defn- converter
  "A function from a value to its JS form, naming keywords with keyword-name. Names are cached:
  a page list of 100k pages names the same few keywords millions of times. An entity's id comes
  first and its children last; other members follow the map's own order."
  [keyword-name]
  (let [cache (js/Map.)
        kname (fn [k]
                (let [fqn (str k)]
                  (or (.get cache fqn) (let [n (keyword-name k)] (.set cache fqn n) n))))]
    (fn convert [x]
      (cond
        (or (nil? x) (string? x) (number? x) (boolean? x)) x
        (keyword? x) (kname x)
        (map? x) (let [obj (js-obj)]
                   (when (contains? x :db/id) (aset obj (kname :db/id) (get x :db/id)))
                   (doseq [[k v] x
                           :when (not (or (= k :db/id) (= k :block/children)))]
                     (aset obj (if (keyword? k) (kname k) (str k)) (convert v)))
                   (when (contains? x :block/children)
                     (aset obj (kname :block/children) (convert (get x :block/children))))
                   obj)
        (uuid? x) (str x)
        (coll? x) (let [out #js []]
                    (doseq [v x] (.push out (convert v)))
                    out)
        :else (str x)))))

(defn query-json
  "A datascriptQuery result as the plugin API writes it. With the alternative spelling the entity
  id is written db/id and the journal flag journal, the other forms that readers accept."
  [x spelling]
  ((converter (fn [k]
                (cond
                  (and (= spelling :alt) (= k :db/id)) "db/id"
                  (and (= spelling :alt) (= k :block/journal?)) "journal"
                  :else (name k))))
   x))

(defn editor-json
  "An editor-API answer: every keyword, keys and values alike, in camel case."
  [x]
  ((converter (comp camel-case name)) x))
